/*
 * Runs a function on a detached POSIX thread with a fixed stack size. It hands a heap copy of the
 * function through pthread_create's void pointer; the thread frees it when done and writes any
 * escaping exception to standard error instead of letting it terminate the process.
 */
#include "detached_thread.hpp"

#include <pthread.h>

#include <exception>
#include <memory>

#include "socket_io.hpp"

namespace kelvora::file_server {
namespace {

constexpr std::size_t kStackSize = 2 * 1024 * 1024;

void* run_body(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  try {
    (*body)();
  } catch (const std::exception& e) {
    write_error_line(e.what());
  } catch (...) {
    write_error_line("unknown failure");
  }
  return nullptr;
}

}  // namespace

int start_detached_thread(std::function<void()> body) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return err;
  int err = pthread_attr_setstacksize(&attr, kStackSize);
  if (err == 0) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (err == 0) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    err = pthread_create(&thread, &attr, run_body, owned.get());
    // Ownership passes to the thread only once it exists; on failure the unique_ptr still frees
    // the function here.
    if (err == 0) owned.release();
  }
  pthread_attr_destroy(&attr);
  return err;
}

}  // namespace kelvora::file_server
