#pragma once
// A run's output file, written under a hidden name beside the output path and
// moved over it only once the run has succeeded: whatever happens before that,
// the output path keeps what it held.

#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "las/io.hpp"

namespace pointcloud {

class StagedOutput {
 public:
  // Refuses an existing output that may not be written, then creates the new
  // file, exclusively, in the folder of the file the output path leads to
  // (links followed). The error is the operating system's text.
  static kelvora::Expected<StagedOutput, std::string> create(const std::string& output_path);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&&) = delete;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  // Removes the new file unless it was committed.
  ~StagedOutput();

  // The open new file, once, for the writer.
  std::unique_ptr<las::OutputFile> take_file() { return std::move(file_); }
  // Where the new file lies, for reading it back.
  const std::string& path() const { return staged_; }

  // Moves the new file over the output in one step. The error is the operating
  // system's text; the new file is then removed.
  kelvora::Expected<void, std::string> commit();

 private:
  StagedOutput(std::string staged, std::string target, std::unique_ptr<las::OutputFile> file)
      : staged_(std::move(staged)), target_(std::move(target)), file_(std::move(file)) {}

  std::string staged_;  // empty once committed or moved from
  std::string target_;
  std::unique_ptr<las::OutputFile> file_;
};

}  // namespace pointcloud
