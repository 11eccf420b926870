/*
 * Starts the file server. It ignores SIGPIPE, binds a listener to the loopback address on a port
 * the system picks and reads that port back. It then starts the accept loop on a detached thread
 * and only after that stores the registry and port in the state store. Each accepted connection
 * gets its own detached thread sharing the registry through a shared_ptr. Failures before the
 * state is stored close the listener and return an error text.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "accept_backoff.hpp"
#include "detached_thread.hpp"
#include "kelvora/file_server/file_server.hpp"
#include "kelvora/file_server/file_server_state.hpp"
#include "kelvora/io_error.hpp"
#include "socket_io.hpp"

namespace kelvora::file_server {
namespace {

constexpr int kBacklog = 128;

// A write to a connection whose client has gone must fail, not end the process.
void ignore_broken_pipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

Expected<int, std::string> bind_loopback_listener() {
  auto failed = [](int err) { return unexpected("file server bind: " + os_error_text(err)); };
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return failed(errno);
  int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; local_port reads the choice back.
  address.sin_port = 0;
  if (::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, kBacklog) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    ::close(listener);
    return failed(err);
  }
  return listener;
}

Expected<std::uint16_t, std::string> local_port(int listener) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return unexpected(os_error_text(errno));
  }
  return ntohs(address.sin_port);
}

}  // namespace

Expected<void, std::string> start_file_server(StateStore& store) {
  ignore_broken_pipe();
  auto listener = bind_loopback_listener();
  if (!listener) return unexpected(std::move(listener).error());
  auto port = local_port(*listener);
  if (!port) {
    ::close(*listener);
    return unexpected(std::move(port).error());
  }
  auto files = std::make_shared<FileRegistry>();
  int fd = *listener;
  if (int err = start_detached_thread([files, fd] { accept_loop(files, fd); }); err != 0) {
    ::close(fd);
    return unexpected(os_error_text(err));
  }
  // The state is stored only once the accept thread is running, so a published port has a loop
  // behind it.
  store.set(FileServerState{.files = std::move(files), .port = *port});
  return {};
}

void accept_loop(std::shared_ptr<FileRegistry> files, int listener) {
  AcceptBackoff backoff;
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    // SOCK_CLOEXEC marks the connection close-on-exec as it is made.
    int connection =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR) continue;
      // Each failure in a row doubles the pause up to the cap: 2, 4, 8, 16, 32, 64, then 100 ms
      // for every further failure.
      std::this_thread::sleep_for(backoff.after_failure());
      continue;
    }
    // Connections from any other address family are closed without an answer.
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) {
      ::close(connection);
      continue;
    }
    backoff.after_success();
    int err = start_detached_thread([files, connection] { handle_connection(files, connection); });
    if (err != 0) {
      ::close(connection);
      write_error_line("cannot start a connection thread: " + os_error_text(err));
      // A failed thread start ends the loop and closes the listener, so the server accepts nothing
      // more.
      break;
    }
  }
  ::close(listener);
}

}  // namespace kelvora::file_server
