#pragma once

#include <string>
#include <string_view>

#include "kelvora/file_server/file_server_state.hpp"

namespace kelvora::file_server {

// The URL under which the server serves `path`, registering the path under a
// new token the first time it is asked for. The path is taken as given: it is
// neither checked nor normalised. Called on the main thread only.
std::string get_file_serve_url(const FileServerState& state, std::string_view path);

}  // namespace kelvora::file_server
