/*
 * Checks a written COPC file by reading it back. It first reads the raw LAS header fields through
 * a file descriptor, then opens the file with the COPC reader, checks that the hierarchy has
 * entries and a nonzero offset and size, and decodes up to 100 points. Each stage sends a progress
 * event at 96, 97 and 98 percent with its findings. Any failure returns an error text, and success
 * returns the output path.
 */
#include "verify_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "conversion_events.hpp"
#include "copc/reader.hpp"
#include "kelvora/io_error.hpp"

namespace pointcloud {
namespace {

// A fixed-point number with exactly `decimals` decimals.
std::string fixed(double v, int decimals) {
  // NaN and infinities get fixed words instead of the C library's spelling.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The largest double printed with %f needs 309 integer digits, so 400 characters hold it with
  // the few decimals used here.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Closes the descriptor on destruction, so every early return in verify_output releases the file.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Reads `n` bytes at `offset`: the seek and read error texts on failure.
  kelvora::Expected<void, std::string> read_at(off_t offset, void* dst, size_t n) {
    // Each read seeks first, so the position left by size or an earlier read does not matter.
    if (::lseek(fd_, offset, SEEK_SET) < 0) {
      return kelvora::unexpected(seek_error_text(kelvora::os_error_text(errno)));
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::read(fd_, static_cast<char*>(dst) + done, n - done);
      // An interrupted read is retried, and short reads continue from where they stopped.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return kelvora::unexpected(read_error_text(kelvora::os_error_text(errno)));
      // A zero-byte read before n bytes arrive is reported as an unexpected end of file.
      if (got == 0) return kelvora::unexpected(read_error_text(kelvora::kUnexpectedEofText));
      done += static_cast<size_t>(got);
    }
    return {};
  }

  kelvora::Expected<uint64_t, std::string> size() {
    // Seeking to the end gives the size and moves the position, which read_at resets anyway.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return kelvora::unexpected(seek_error_text(kelvora::os_error_text(errno)));
    return static_cast<uint64_t>(end);
  }

 private:
  int fd_;
};

}  // namespace

std::string read_error_text(const std::string& io_text) {
  return "Read error: " + io_text;
}
std::string seek_error_text(const std::string& io_text) {
  return "Seek error: " + io_text;
}

kelvora::Expected<std::string, std::string> verify_output(const std::string& output_path,
                                                          ProgressReporter& reporter,
                                                          const std::string& input_path) {
  const int fd = ::open(output_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return kelvora::unexpected("Failed to open for verification: " + kelvora::os_error_text(errno));
  }
  ReadOnlyFile file(fd);
  uint8_t version[2];
  uint16_t header_size = 0;
  uint32_t offset_to_points = 0;
  // These are the LAS header's version bytes (major, minor) at offset 24, header size at 94 and
  // offset to point data at 96, copied as raw bytes into the variables.
  if (auto r = file.read_at(24, version, 2); !r) return kelvora::unexpected(r.error());
  if (auto r = file.read_at(94, &header_size, 2); !r) return kelvora::unexpected(r.error());
  if (auto r = file.read_at(96, &offset_to_points, 4); !r) return kelvora::unexpected(r.error());
  auto file_size = file.size();
  if (!file_size) return kelvora::unexpected(file_size.error());
  send_progress(reporter, input_path, 96, 0, 0, "converting",
                "verify: ver=" + std::to_string(version[0]) + "." + std::to_string(version[1]) +
                    ", header_size=" + std::to_string(header_size) + ", offset_to_point_data=" +
                    std::to_string(offset_to_points) + ", file_size=" + std::to_string(*file_size));

  auto source = las::BufferedFileSource::open(output_path);
  if (!source) {
    return kelvora::unexpected("CopcReader failed to open output: " + source.error().message);
  }
  auto reader = copc::open_reader(std::move(*source));
  if (!reader) {
    return kelvora::unexpected("CopcReader failed to open output: " +
                               copc::to_string(reader.error()));
  }
  const copc::CopcInfo& info = reader->copc_info();
  const size_t entries = reader->entry_count();
  send_progress(reporter, input_path, 97, 0, 0, "converting",
                "verify: center=(" + fixed(info.center_x, 2) + "," + fixed(info.center_y, 2) + "," +
                    fixed(info.center_z, 2) + "), halfsize=" + fixed(info.halfsize, 2) +
                    ", spacing=" + fixed(info.spacing, 6) +
                    ", hier_offset=" + std::to_string(info.root_hier_offset) + ", hier_size=" +
                    std::to_string(info.root_hier_size) + ", entries=" + std::to_string(entries));
  // With no hierarchy entries no point data is reachable, so this is an error before any query.
  if (entries == 0) {
    return kelvora::unexpected(
        std::string("COPC file has 0 hierarchy entries -- no point data accessible"));
  }
  if (info.root_hier_offset == 0 || info.root_hier_size == 0) {
    return kelvora::unexpected("COPC info has zero hierarchy offset/size: offset=" +
                               std::to_string(info.root_hier_offset) +
                               ", size=" + std::to_string(info.root_hier_size));
  }
  auto points =
      copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  if (!points) {
    return kelvora::unexpected("Failed to create point iterator: " +
                               copc::to_string(points.error()));
  }
  uint64_t count = 0;
  std::string first_point;
  las::Point p;
  // Only a sample of at most 100 points is decoded, enough to show that point data decompresses.
  while (count < 100) {
    auto next = copc::next_point(*points, p);
    // A decode error returns at once; a clean end of points just stops the loop.
    if (!next) return kelvora::unexpected(read_error_text(copc::to_string(next.error())));
    if (!*next) break;
    if (count == 0) {
      first_point =
          "first_point=(" + fixed(p.x, 2) + "," + fixed(p.y, 2) + "," + fixed(p.z, 2) + ")";
    }
    ++count;
  }
  send_progress(reporter, input_path, 98, 0, 0, "converting",
                "verify: read " + std::to_string(count) + " points OK. " + first_point);
  // Zero points despite hierarchy entries means nothing could be decoded.
  if (count == 0) {
    return kelvora::unexpected(
        std::string("COPC file has hierarchy entries but 0 decompressible points"));
  }
  return output_path;
}

}  // namespace pointcloud
