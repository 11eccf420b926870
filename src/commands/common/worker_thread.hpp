#pragma once
// Runs a pipeline on a new worker thread and waits for it.

#include <functional>
#include <optional>
#include <string>

#include "kelvora/expected.hpp"

namespace kelvora {

using PipelineResult = kelvora::Expected<std::string, std::string>;

struct WorkerOutcome {
  enum class End { Returned, Panicked, NotStarted } end = End::Panicked;
  PipelineResult result = kelvora::unexpected(std::string());  // when Returned
  std::string start_error;                                     // when NotStarted
};

// A failure that escapes `body` ends the worker abnormally (Panicked).
WorkerOutcome run_on_worker_thread(std::function<PipelineResult()> body);

}  // namespace kelvora
