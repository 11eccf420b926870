/*
 * Implements the byte sources and the output file over POSIX descriptors and a memory vector.
 * BufferedFileSource keeps a window of the file in buf_: file_pos_ is the descriptor's offset,
 * which is the end of that window, buf_len_ is the window's length and buf_pos_ is the cursor
 * inside it, so the logical position is file_pos_ minus the unread bytes. read may return fewer
 * bytes than asked for, and read_exact loops over it. OutputFile keeps its own pos_ by adding each
 * write and setting it on each seek, so position() makes no system call.
 */
#include "las/io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kelvora/io_error.hpp"

namespace las {
namespace {

// Turns an errno value into an I/O error carrying os_error_text's message.
Error os_error(int errnum) {
  return io_error(kelvora::os_error_text(errnum));
}

}  // namespace

// Calls read until n bytes have arrived; a read of 0 bytes before then means end of file and
// becomes the unexpected-EOF error, while the bytes already copied stay in dst.
Result<void> Source::read_exact(uint8_t* dst, size_t n) {
  while (n > 0) {
    auto got = read(dst, n);
    if (!got) return unexpected(got.error());
    if (*got == 0) return unexpected(io_error(kelvora::kUnexpectedEofText));
    dst += *got;
    n -= *got;
  }
  return {};
}

// ---- BufferedFileSource ----

Result<std::unique_ptr<BufferedFileSource>> BufferedFileSource::open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(os_error(errno));
  return std::unique_ptr<BufferedFileSource>(new BufferedFileSource(fd));
}

BufferedFileSource::BufferedFileSource(int fd) : fd_(fd), buf_(kBufferSize) {}

BufferedFileSource::~BufferedFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> BufferedFileSource::read(uint8_t* dst, size_t n) {
  if (n == 0) return size_t{0};
  // Only an empty buffer triggers a system call; otherwise the call returns what is buffered, up
  // to n, even when that is less than n.
  if (buf_pos_ == buf_len_) {
    // Large reads bypass the buffer; small ones refill it.
    if (n >= kBufferSize) {
      buf_pos_ = buf_len_ = 0;  // the window no longer matches file_pos_
      for (;;) {
        // A short or zero-byte result is passed on as it is; EINTR retries the same read.
        const ssize_t got = ::read(fd_, dst, n);
        if (got < 0) {
          if (errno == EINTR) continue;
          return unexpected(os_error(errno));
        }
        file_pos_ += static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
      }
    }
    for (;;) {
      const ssize_t got = ::read(fd_, buf_.data(), kBufferSize);
      if (got < 0) {
        if (errno == EINTR) continue;
        return unexpected(os_error(errno));
      }
      buf_pos_ = 0;
      buf_len_ = static_cast<size_t>(got);
      file_pos_ += static_cast<uint64_t>(got);
      break;
    }
    // End of file: the refill got nothing, and the empty window stays at file_pos_.
    if (buf_len_ == 0) return size_t{0};
  }
  const size_t take = std::min(n, buf_len_ - buf_pos_);
  std::memcpy(dst, buf_.data() + buf_pos_, take);
  buf_pos_ += take;
  return take;
}

// Example: after reading up to file_pos_ 8192 with buf_len_ 4096, the window is [4096, 8192], and
// seeking to 5000 sets buf_pos_ to 904 without lseek. Seeking to exactly file_pos_ also stays put;
// it leaves nothing to read, so the next read refills from the descriptor's current offset.
Result<void> BufferedFileSource::seek(uint64_t pos) {
  // A seek inside the buffered window only moves the cursor.
  const uint64_t window_start = file_pos_ - buf_len_;
  if (pos >= window_start && pos <= file_pos_) {
    buf_pos_ = static_cast<size_t>(pos - window_start);
    return {};
  }
  // off_t is signed, so a larger position would turn negative in the cast.
  if (pos > static_cast<uint64_t>(INT64_MAX)) return unexpected(os_error(EINVAL));
  if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return unexpected(os_error(errno));
  file_pos_ = pos;
  buf_pos_ = buf_len_ = 0;
  return {};
}

Result<uint64_t> BufferedFileSource::position() {
  // Subtracts the bytes buffered but not yet returned, e.g. 8192 - (4096 - 904) = 5000.
  return file_pos_ - (buf_len_ - buf_pos_);
}

Result<uint64_t> BufferedFileSource::size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return unexpected(os_error(errno));
  return static_cast<uint64_t>(st.st_size);
}

// ---- MemorySource ----

Result<size_t> MemorySource::read(uint8_t* dst, size_t n) {
  if (pos_ >= bytes_.size()) return size_t{0};
  // Clamps n to the bytes left after pos_; the min is taken in 64 bits so the difference is not
  // narrowed before the comparison.
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - pos_));
  std::memcpy(dst, bytes_.data() + pos_, take);
  pos_ += take;
  return take;
}

Result<void> MemorySource::seek(uint64_t pos) {
  pos_ = pos;  // past the end reads give 0 bytes, as with a file
  return {};
}

// ---- OutputFile ----

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
  // Truncates an existing file; the process umask further reduces the 0644 mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return unexpected(os_error(errno));
  return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

std::unique_ptr<OutputFile> OutputFile::from_fd(int fd) {
  auto f = std::unique_ptr<OutputFile>(new OutputFile(fd));
  // Starts pos_ at the descriptor's current offset; if lseek fails (-1, as on a pipe) or returns
  // 0, pos_ keeps its initial value.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at > 0) f->pos_ = static_cast<uint64_t>(at);
  return f;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> OutputFile::write_all(const uint8_t* data, size_t n) {
  while (n > 0) {
    // A partial write advances data and pos_ and loops for the rest; EINTR retries.
    const ssize_t put = ::write(fd_, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    data += put;
    n -= static_cast<size_t>(put);
    pos_ += static_cast<uint64_t>(put);
  }
  return {};
}

Result<void> OutputFile::seek(uint64_t pos) {
  // Same signed off_t limit as in BufferedFileSource::seek.
  if (pos > static_cast<uint64_t>(INT64_MAX)) return unexpected(os_error(EINVAL));
  if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return unexpected(os_error(errno));
  pos_ = pos;
  return {};
}

Result<uint64_t> OutputFile::position() {
  return pos_;
}

}  // namespace las
