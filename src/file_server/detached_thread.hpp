#pragma once

#include <functional>

namespace kelvora::file_server {

// Starts `body` on a new detached thread with a 2 MiB stack. Returns 0, or
// the system's error number when the thread cannot be started (`body` is
// then dropped without running).
int start_detached_thread(std::function<void()> body);

}  // namespace kelvora::file_server
