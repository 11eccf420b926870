/*
 * Appends byte segments to an unnamed temporary file created on first use, staging them in memory
 * and writing them in runs of at least 4 MiB with pwrite after what is already written. Each
 * segment is stored behind a 16-byte link holding the offset and length of the segment appended
 * before it. The segments of one buffer thus form a chain that read follows backwards from the
 * last one, given their total length. read uses only what write_staged has put in the file, not
 * the stage.
 */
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
// Each segment is stored behind the place and length of the one before it.
constexpr size_t kLinkBytes = 16;

// Reads errno, so it is meaningful only straight after the failing call.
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

// Swapping hands this object's old file to the moved-from one, whose destructor closes it.
SpillFile& SpillFile::operator=(SpillFile&& o) noexcept {
  std::swap(file_, o.file_);
  std::swap(written_, o.written_);
  std::swap(staged_, o.staged_);
  return *this;
}

las::Result<SpillSegment> SpillFile::append(const RecordBuffer& bytes,
                                            const SpillSegment& previous) {
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    if (file_ == nullptr) return unexpected(spill_error("cannot create"));
  }
  // The offset is that of the link, staged just ahead of the bytes, and the length counts only the
  // bytes: with 100 bytes written and 40 staged, the segment starts at 140.
  SpillSegment s{written_ + staged_.size(), bytes.size()};
  uint8_t link[kLinkBytes];
  // The link is copied in host byte order, and read copies it back the same way.
  std::memcpy(link, &previous.offset, 8);
  std::memcpy(link + 8, &previous.length, 8);
  staged_.insert(staged_.end(), link, link + kLinkBytes);
  staged_.insert(staged_.end(), bytes.data(), bytes.data() + bytes.size());
  if (staged_.size() >= kStageBytes) {
    if (auto r = write_staged(); !r) return unexpected(r.error());
  }
  return s;
}

las::Result<void> SpillFile::finish() {
  if (staged_.empty()) return {};
  auto r = write_staged();
  // Swapping with an empty vector frees the stage's memory, which clear would keep.
  std::vector<uint8_t>().swap(staged_);
  return r;
}

las::Result<void> SpillFile::write_staged() {
  const int fd = fileno(file_);
  size_t done = 0;
  while (done < staged_.size()) {
    const ssize_t n = pwrite(fd, staged_.data() + done, staged_.size() - done,
                             static_cast<off_t>(written_ + done));
    // An interrupted write is retried; a write of zero bytes counts as failure, since retrying it
    // could loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return unexpected(spill_error("cannot write"));
    done += static_cast<size_t>(n);
  }
  // written_ moves only once the whole stage is in the file, so on failure the stage is kept and
  // given offsets stay valid.
  written_ += staged_.size();
  staged_.clear();
  return {};
}

las::Result<void> SpillFile::read_at(uint64_t offset, uint8_t* out, size_t length) const {
  size_t done = 0;
  while (done < length) {
    const ssize_t n =
        pread(fileno(file_), out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return unexpected(spill_error("cannot read"));
    done += static_cast<size_t>(n);
  }
  return {};
}

las::Result<void> SpillFile::read(const SpillSegment& last, uint64_t total,
                                  RecordBuffer& out) const {
  // The chain runs backwards: each segment is read with the link before it
  // and lands in front of the bytes read so far.
  const size_t at = out.size();
  // Segments of 100 and then 50 bytes with total 150: the 50-byte one lands at [100, 150), the
  // 100-byte one at [0, 100), and end reaches 0.
  out.resize(at + total);
  uint64_t end = total;
  std::vector<uint8_t> piece;
  for (SpillSegment s = last; s.offset != SpillSegment::kNone;) {
    // A length beyond the bytes left would underflow end, so the chain is taken as broken.
    if (file_ == nullptr || s.length > end) return unexpected(spill_error("broken segment chain"));
    piece.resize(kLinkBytes + s.length);
    if (auto r = read_at(s.offset, piece.data(), piece.size()); !r) return r;
    end -= s.length;
    std::memcpy(out.data() + at + end, piece.data() + kLinkBytes, s.length);
    std::memcpy(&s.offset, piece.data(), 8);
    std::memcpy(&s.length, piece.data() + 8, 8);
  }
  // Bytes left unfilled mean total exceeds what the chain holds.
  if (end != 0) return unexpected(spill_error("broken segment chain"));
  return {};
}

}  // namespace copc::detail
