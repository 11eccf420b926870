#pragma once

#include <memory>

#include "kelvora/file_server/file_registry.hpp"
#include "request_reader.hpp"

namespace kelvora::file_server {

// handle_connection with chosen limits, so that tests need not wait for the
// real idle time-out.
void serve_connection(std::shared_ptr<FileRegistry> files, int connection,
                      const ConnectionLimits& limits);

}  // namespace kelvora::file_server
