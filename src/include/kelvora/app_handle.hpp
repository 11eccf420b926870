#pragma once
// What the back end needs of the application: sending events to the page.

#include <string>
#include <string_view>

namespace kelvora {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends `event` with a JSON payload (already serialized) to every listener of
  // the page. Usable from any thread, never blocks, and keeps the order in
  // which one thread sent its events.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace kelvora
