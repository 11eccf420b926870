#pragma once
// Byte sources and sinks with seek, on files and in memory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "las/error.hpp"

namespace las {

// A readable, seekable byte source. Errors are of kind Io.
class Source {
 public:
  virtual ~Source() = default;
  // Reads up to n bytes; 0 only at the end.
  virtual Result<size_t> read(uint8_t* dst, size_t n) = 0;
  virtual Result<void> seek(uint64_t pos) = 0;
  // The logical position (bytes consumed by callers), buffering accounted for.
  virtual Result<uint64_t> position() = 0;
  virtual Result<uint64_t> size() = 0;
  // Reads exactly n bytes or fails with "failed to fill whole buffer".
  Result<void> read_exact(uint8_t* dst, size_t n);
};

// A file opened read-only behind an 8192-byte buffer.
class BufferedFileSource final : public Source {
 public:
  static constexpr size_t kBufferSize = 8192;
  static Result<std::unique_ptr<BufferedFileSource>> open(const std::string& path);
  ~BufferedFileSource() override;
  Result<size_t> read(uint8_t* dst, size_t n) override;
  Result<void> seek(uint64_t pos) override;
  Result<uint64_t> position() override;
  Result<uint64_t> size() override;

 private:
  explicit BufferedFileSource(int fd);
  int fd_;
  std::vector<uint8_t> buf_;
  size_t buf_pos_ = 0;
  size_t buf_len_ = 0;
  uint64_t file_pos_ = 0;  // file position of buf_[buf_len_]
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> read(uint8_t* dst, size_t n) override;
  Result<void> seek(uint64_t pos) override;
  Result<uint64_t> position() override { return pos_; }
  Result<uint64_t> size() override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

// A writable, seekable file (unbuffered writes of whole blocks).
class OutputFile {
 public:
  // Creates or truncates.
  static Result<std::unique_ptr<OutputFile>> create(const std::string& path);
  // Takes an already open descriptor (owned from now on).
  static std::unique_ptr<OutputFile> from_fd(int fd);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Result<void> write_all(const uint8_t* data, size_t n);
  Result<void> write_all(const std::vector<uint8_t>& v) { return write_all(v.data(), v.size()); }
  Result<void> seek(uint64_t pos);
  Result<uint64_t> position();
  int fd() const { return fd_; }

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_;
  uint64_t pos_ = 0;
};

}  // namespace las
