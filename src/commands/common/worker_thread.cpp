/*
 * Runs body on a fresh thread and joins it at once, so the caller blocks until body finishes. A
 * throw from body becomes Panicked, and a thread that fails to start becomes NotStarted with its
 * message.
 */
#include "worker_thread.hpp"

#include <system_error>
#include <thread>

namespace kelvora {

WorkerOutcome run_on_worker_thread(std::function<PipelineResult()> body) {
  WorkerOutcome outcome;
  try {
    std::thread worker([&outcome, &body] {
      try {
        outcome.result = body();
        outcome.end = WorkerOutcome::End::Returned;
      } catch (...) {
        outcome.end = WorkerOutcome::End::Panicked;
      }
    });
    worker.join();
  } catch (const std::system_error& e) {
    outcome.end = WorkerOutcome::End::NotStarted;
    outcome.start_error = e.what();
  }
  return outcome;
}

}  // namespace kelvora
