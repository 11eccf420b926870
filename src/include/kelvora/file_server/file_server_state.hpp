#pragma once
// What the file server's start-up leaves in the application's state store.

#include <cstdint>
#include <memory>

#include "kelvora/file_server/file_registry.hpp"

namespace kelvora::file_server {

struct FileServerState {
  std::shared_ptr<FileRegistry> files;
  std::uint16_t port = 0;  // host byte order
};

}  // namespace kelvora::file_server
