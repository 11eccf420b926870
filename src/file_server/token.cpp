#include "kelvora/file_server/token.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "kelvora/io_error.hpp"
#include "socket_io.hpp"

namespace kelvora::file_server {
namespace {

// 234 = 9 * 26: bytes from 234 up are drawn again, so every letter is
// equally likely.
constexpr unsigned kAcceptBelow = 234;

}  // namespace

std::string generate_token() {
  std::string token;
  token.reserve(kTokenLength);
  std::array<unsigned char, 32> random{};
  while (token.size() < kTokenLength) {
    ssize_t got = ::getrandom(random.data(), random.size(), 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // Tokens are the only guard on the user's files; a guessable one
      // must never be handed out.
      write_error_line("no cryptographic random source: " + os_error_text(errno));
      std::abort();
    }
    for (ssize_t i = 0; i < got && token.size() < kTokenLength; ++i) {
      if (random[i] < kAcceptBelow) token.push_back(static_cast<char>('a' + random[i] % 26));
    }
  }
  return token;
}

}  // namespace kelvora::file_server
