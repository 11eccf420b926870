#pragma once
// One command call of the page as the shell hands it to the command handler,
// and the means to answer it exactly once.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "kelvora/app_handle.hpp"
#include "kelvora/state_store.hpp"

namespace kelvora::shell {

using Json = nlohmann::json;

// Where an answer goes; implemented by the shell's command channel.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // `json_text`: the answer's JSON text, sent to the page as it is.
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string text) = 0;
};

// Answers a call once, from any thread. A responder dropped without an answer
// rejects the call, so the page never waits for ever.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::shared_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  // An answer already serialised (keeps the key order its producer chose).
  void resolve_json_text(std::string json_text);
  void reject(std::string text);
  bool answered() const { return sink_ == nullptr; }

 private:
  std::shared_ptr<ReplySink> sink_;
};

class TaskRuntime;

struct CommandCall {
  std::string name;
  Json args;  // the JSON object the page sent
  std::shared_ptr<AppHandle> app;
  StateStore* state = nullptr;     // lives as long as the application
  TaskRuntime* runtime = nullptr;  // the shell's runtime for asynchronous commands
  Responder responder;
};

// Called on the main thread for each page call of a name outside the shell's own
// services. Returns false, leaving the call untouched, when it does not handle
// the name; the shell then answers with its not-found rejection.
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace kelvora::shell
