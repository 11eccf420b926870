/*
 * Makes each Responder answer at most once: resolve and reject move the sink out before using it,
 * so later calls find it null and do nothing, while a responder destroyed or overwritten while
 * still holding a sink rejects its call.
 */
#include "shell/command_call.hpp"

namespace kelvora::shell {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) sink_->reject("the command ended without an answer");
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) sink_->reject("the command ended without an answer");
}

void Responder::resolve(const Json& value) {
  // Compact output; the replace handler turns invalid UTF-8 in strings into replacement characters
  // instead of throwing.
  resolve_json_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::resolve_json_text(std::string json_text) {
  if (auto sink = std::move(sink_)) sink->resolve(std::move(json_text));
}

void Responder::reject(std::string text) {
  if (auto sink = std::move(sink_)) sink->reject(std::move(text));
}

}  // namespace kelvora::shell
