#pragma once
// The desktop shell: one native window with a web view showing the embedded
// page, the page's command and event channels, and the shell's services.

#include <functional>
#include <memory>
#include <string>

#include "app_config/app_config.hpp"
#include "kelvora/expected.hpp"
#include "kelvora/state_store.hpp"
#include "shell/command_call.hpp"

namespace kelvora::shell {

// Runs once on the main thread after the window has opened, before any command
// call is delivered. An error ends the process with its text.
using SetupHook = std::function<Expected<void, std::string>(StateStore&)>;

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // Opens the window, runs the set-up hook and the main loop; returns the exit
  // status when the loop ends (the user closed the window).
  virtual int run() = 0;
};

class ShellBuilder {
 public:
  ShellBuilder();
  ~ShellBuilder();
  ShellBuilder(ShellBuilder&&) noexcept;
  ShellBuilder& operator=(ShellBuilder&&) noexcept;

  // The native file-open dialog service ("dialog.open").
  ShellBuilder& register_dialog_service();
  ShellBuilder& set_setup_hook(SetupHook hook);
  ShellBuilder& set_command_handler(CommandHandler handler);

  // Initialises the toolkit; fails when there is no display.
  Expected<std::unique_ptr<ShellApp>, std::string> build(config::AppConfig config);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace kelvora::shell
