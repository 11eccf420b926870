#include "kelvora/app/dispatch_command.hpp"

#include <exception>

#include "shell/task_runtime.hpp"

namespace kelvora::app {
namespace {

void answer(shell::Responder& responder, CommandAnswer result) {
  if (result) {
    responder.resolve_json_text(std::move(*result));
  } else {
    responder.reject(std::move(result.error()));
  }
}

// A body that fails outside its own error values still answers the page.
void run_body(const CommandEntry& entry, shell::CommandCall& call, StateStore& state) {
  try {
    answer(call.responder, entry.body(call.args, call.app, state));
  } catch (const std::exception& e) {
    call.responder.reject("command " + call.name + " failed: " + e.what());
  } catch (...) {
    call.responder.reject("command " + call.name + " failed");
  }
}

}  // namespace

bool dispatch_command(const CommandTable& table, shell::CommandCall& call) {
  auto it = table.find(call.name);
  if (it == table.end()) return false;
  const CommandEntry& entry = it->second;
  if (call.state == nullptr) {
    call.responder.reject("command " + call.name + " has no state store");
    return true;
  }
  StateStore& state = *call.state;
  if (entry.run_on == RunOn::kCallingThread || call.runtime == nullptr) {
    run_body(entry, call, state);
    return true;
  }
  // The task owns the call from here; the table outlives every task.
  shell::TaskRuntime* runtime = call.runtime;
  auto owned = std::make_shared<shell::CommandCall>(std::move(call));
  runtime->spawn([&entry, owned, &state] { run_body(entry, *owned, state); });
  return true;
}

}  // namespace kelvora::app
