#pragma once
// The command handler: matches a page call against the seven application
// commands and runs it, at once or as a task on the shell's runtime.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvora/app_handle.hpp"
#include "kelvora/expected.hpp"
#include "kelvora/state_store.hpp"
#include "shell/command_call.hpp"

namespace kelvora::app {

// A command's answer: its JSON text, or a rejection text.
using CommandAnswer = Expected<std::string, std::string>;

using CommandFn = std::function<CommandAnswer(
    const nlohmann::json& args, const std::shared_ptr<AppHandle>& app, StateStore& state)>;

enum class RunOn { kCallingThread, kTaskRuntime };

struct CommandEntry {
  RunOn run_on = RunOn::kTaskRuntime;
  CommandFn body;  // reads its arguments, then runs
};

// Names are matched byte for byte.
using CommandTable = std::map<std::string, CommandEntry, std::less<>>;

// The seven commands of the page.
CommandTable application_commands();

// Returns false, leaving `call` untouched, for a name outside `table`.
// Otherwise answers the call now (calling-thread commands) or from a task.
bool dispatch_command(const CommandTable& table, shell::CommandCall& call);

// The rejection when the file server's state is not in the store.
inline constexpr std::string_view kFileServerStateMissing =
    "get_file_serve_url needs the field `state`, which the shell does not manage";

}  // namespace kelvora::app
