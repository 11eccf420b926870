#include "kelvora/app/run.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "kelvora/app/dispatch_command.hpp"
#include "kelvora/file_server/file_server.hpp"
#include "shell/shell.hpp"

namespace kelvora::app {
namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

[[noreturn]] void fail_start_up(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(101);
}

struct ConfigJob {
  const std::function<config::AppConfig()>* build = nullptr;
  std::optional<config::AppConfig> result;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->result = (*job->build)();
  } catch (...) {
    // Leaves no result: the waiting start-up reports the failure.
  }
  return nullptr;
}

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
config::AppConfig build_config_on_own_thread(const std::function<config::AppConfig()>& build) {
  ConfigJob job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fail_start_up(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    fail_start_up("the generated application context failed during its creation");
  }
  return std::move(*job.result);
}

}  // namespace

void run_with(const std::function<config::AppConfig()>& build_config) {
  // A peer that hangs up must fail the write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  shell::ShellBuilder builder;
  builder.register_dialog_service();
  builder.set_setup_hook([](StateStore& state) { return file_server::start_file_server(state); });
  auto table = std::make_shared<const CommandTable>(application_commands());
  builder.set_command_handler(
      [table](shell::CommandCall& call) { return dispatch_command(*table, call); });

  config::AppConfig config = build_config_on_own_thread(build_config);

  auto app = builder.build(std::move(config));
  if (!app) fail_start_up("error while running the application: " + app.error());
  int status = (*app)->run();
  // Conversions may still be running on their threads: end without running
  // static destructors under them.
  std::fflush(nullptr);
  std::_Exit(status);
}

void run() {
  run_with(config::build_app_config);
}

}  // namespace kelvora::app
