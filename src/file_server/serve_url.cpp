#include "kelvora/file_server/serve_url.hpp"

#include "kelvora/file_server/token.hpp"

namespace kelvora::file_server {
namespace {

std::string url_of(std::uint16_t port, const std::string& token) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + token;
}

}  // namespace

std::string get_file_serve_url(const FileServerState& state, std::string_view path) {
  if (auto token = state.files->token_of(path)) return url_of(state.port, *token);
  for (;;) {
    std::string token = generate_token();
    // A token already in use (vanishingly unlikely) would hand out another
    // path's file, so draw again.
    if (state.files->add(token, std::string(path))) return url_of(state.port, token);
  }
}

}  // namespace kelvora::file_server
