#include "copc/spill_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace copc::detail {
namespace {

// Small segments are gathered and written together.
constexpr size_t kStageBytes = size_t{4} << 20;

las::Error spill_error(const char* what) {
  return las::io_error(std::string("temporary spill file: ") + what + ": " + std::strerror(errno));
}

}  // namespace

SpillFile::~SpillFile() {
  if (file_ != nullptr) std::fclose(file_);
}

SpillFile::SpillFile(SpillFile&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      written_(std::exchange(o.written_, 0)),
      staged_(std::move(o.staged_)) {}

SpillFile& SpillFile::operator=(SpillFile&& o) noexcept {
  std::swap(file_, o.file_);
  std::swap(written_, o.written_);
  std::swap(staged_, o.staged_);
  return *this;
}

las::Result<SpillSegment> SpillFile::append(const std::vector<uint8_t>& bytes) {
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    if (file_ == nullptr) return unexpected(spill_error("cannot create"));
  }
  SpillSegment s{written_ + staged_.size(), bytes.size()};
  staged_.insert(staged_.end(), bytes.begin(), bytes.end());
  if (staged_.size() >= kStageBytes) {
    if (auto r = write_staged(); !r) return unexpected(r.error());
  }
  return s;
}

las::Result<void> SpillFile::finish() {
  if (staged_.empty()) return {};
  auto r = write_staged();
  std::vector<uint8_t>().swap(staged_);
  return r;
}

las::Result<void> SpillFile::write_staged() {
  const int fd = fileno(file_);
  size_t done = 0;
  while (done < staged_.size()) {
    const ssize_t n = pwrite(fd, staged_.data() + done, staged_.size() - done,
                             static_cast<off_t>(written_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return unexpected(spill_error("cannot write"));
    done += static_cast<size_t>(n);
  }
  written_ += staged_.size();
  staged_.clear();
  return {};
}

las::Result<void> SpillFile::read(const SpillSegment& s, std::vector<uint8_t>& out) const {
  const size_t at = out.size();
  out.resize(at + s.length);
  size_t done = 0;
  while (done < s.length) {
    const ssize_t n = pread(fileno(file_), out.data() + at + done, s.length - done,
                            static_cast<off_t>(s.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return unexpected(spill_error("cannot read"));
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace copc::detail
