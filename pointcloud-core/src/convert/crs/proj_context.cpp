/*
 * Each ProjContext owns one PROJ context whose log goes to a static callback that keeps only
 * error-level messages, without the leading call name, in last_error_. take_error hands that text
 * out once and falls back to the context's error number. for_this_thread gives each thread one
 * lasting context of its own.
 */
#include "convert/crs/proj_context.hpp"

#include <string_view>

namespace pointcloud::crs {

ProjContext::ProjContext() : ctx_(proj_context_create()) {
  // The application writes nothing to standard error in normal operation.
  proj_log_func(ctx_, this, &ProjContext::log);
  proj_log_level(ctx_, PJ_LOG_ERROR);
}

ProjContext::~ProjContext() {
  proj_context_destroy(ctx_);
}

void ProjContext::log(void* self, int level, const char* message) {
  if (level != PJ_LOG_ERROR || message == nullptr) return;
  std::string_view text(message);
  // "proj_create: Error 1027 (...): utm: Invalid zone" -> drop the call's name.
  if (text.starts_with("proj_")) {
    // Only the first ": " is cut at, so "proj_create: Error 1027 (...): utm: Invalid zone" keeps
    // everything after "proj_create: ".
    if (const size_t colon = text.find(": "); colon != std::string_view::npos) {
      text.remove_prefix(colon + 2);
    }
  }
  static_cast<ProjContext*>(self)->last_error_.assign(text);
}

std::string ProjContext::take_error() {
  std::string text = std::move(last_error_);
  // Clearing after the move leaves the member empty, so a second call does not return the same
  // message again.
  last_error_.clear();
  const int errnum = proj_context_errno(ctx_);
  if (text.empty() && errnum != 0) {
    const char* s = proj_context_errno_string(ctx_, errnum);
    text = s != nullptr ? s : "error " + std::to_string(errnum);
  }
  return text.empty() ? std::string("unknown error") : text;
}

ProjContext& ProjContext::for_this_thread() {
  thread_local ProjContext context;
  return context;
}

}  // namespace pointcloud::crs
