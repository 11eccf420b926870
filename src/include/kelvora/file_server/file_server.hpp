#pragma once
// The local file server: a loopback HTTP/1.1 listener that serves registered
// files by token, one thread per connection.

#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "kelvora/file_server/file_registry.hpp"
#include "kelvora/state_store.hpp"

namespace kelvora::file_server {

// Binds 127.0.0.1 on a port the system chooses, starts the detached accept
// thread and stores a FileServerState in `store`. Also makes the process
// ignore SIGPIPE. The error text ends the application's start-up.
Expected<void, std::string> start_file_server(StateStore& store);

// Accepts connections on `listener` (which it owns) for as long as the
// process runs, starting one detached thread per connection.
void accept_loop(std::shared_ptr<FileRegistry> files, int listener);

// Serves one request on `connection` (which it owns) and closes it.
void handle_connection(std::shared_ptr<FileRegistry> files, int connection);

}  // namespace kelvora::file_server
