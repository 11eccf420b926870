/*
 * Builds the table of seven page commands that dispatch_command matches against. Each entry adapts
 * the common CommandFn signature to a command function that takes only what it uses. Every entry
 * but get_file_serve_url runs on the task runtime. get_file_serve_url reads the file server's
 * state from the StateStore.
 */
#include "kelvora/app/dispatch_command.hpp"
#include "kelvora/commands/classify_commands.hpp"
#include "kelvora/commands/convert_commands.hpp"
#include "kelvora/commands/json_args.hpp"
#include "kelvora/commands/validate_commands.hpp"
#include "kelvora/file_server/file_server_state.hpp"
#include "kelvora/file_server/serve_url.hpp"

namespace kelvora::app {
namespace {

using nlohmann::json;

// Checks the server state before the arguments, so a store without FileServerState gets
// kFileServerStateMissing even when the arguments are bad.
CommandAnswer get_file_serve_url_command(const json& args, StateStore& state) {
  const auto* server = state.get<file_server::FileServerState>();
  if (server == nullptr) return unexpected(std::string(kFileServerStateMissing));
  auto path = json_args::string_arg(args, "get_file_serve_url", "path");
  if (!path) return unexpected(path.error());
  // Dumps the URL as a JSON string, so the answer text includes the surrounding quotes.
  return json(file_server::get_file_serve_url(*server, *path)).dump();
}

}  // namespace

CommandTable application_commands() {
  CommandTable t;
  // The lambdas capture nothing. convert_file and classify_from_model fall back to the default
  // runners declared in their headers.
  t["convert_file"] = {RunOn::kTaskRuntime,
                       [](const json& args, const std::shared_ptr<AppHandle>& app, StateStore&) {
                         return convert_file_command(args, app);
                       }};
  t["cancel_conversion"] = {RunOn::kTaskRuntime,
                            [](const json& args, const std::shared_ptr<AppHandle>&, StateStore&) {
                              return cancel_conversion_command(args);
                            }};
  t["validate_file"] = {RunOn::kTaskRuntime,
                        [](const json& args, const std::shared_ptr<AppHandle>&, StateStore&) {
                          return validate_file_command(args);
                        }};
  t["validate_epsg"] = {RunOn::kTaskRuntime,
                        [](const json& args, const std::shared_ptr<AppHandle>&, StateStore&) {
                          return validate_epsg_command(args);
                        }};
  t["classify_from_model"] = {RunOn::kTaskRuntime,
                              [](const json& args, const std::shared_ptr<AppHandle>& app,
                                 StateStore&) { return classify_from_model_command(args, app); }};
  t["cancel_classification"] = {
      RunOn::kTaskRuntime, [](const json& args, const std::shared_ptr<AppHandle>&, StateStore&) {
        return cancel_classification_command(args);
      }};
  // Runs on the calling thread, off the task runtime, because get_file_serve_url is to be called
  // on the main thread only.
  t["get_file_serve_url"] = {
      RunOn::kCallingThread,
      [](const json& args, const std::shared_ptr<AppHandle>&, StateStore& state) {
        return get_file_serve_url_command(args, state);
      }};
  return t;
}

}  // namespace kelvora::app
