#include "staged_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>

#include "kelvora/io_error.hpp"

namespace pointcloud {
namespace {

using kelvora::os_error_text;
using kelvora::unexpected;

constexpr int kMaxLinks = 40;  // as many as the system's own path lookup follows
// Of the output's name, the part that the new file's name repeats: with the
// additions it stays within the 255 bytes of a file name.
constexpr size_t kMaxNamePart = 200;
constexpr int kCreateAttempts = 16;

// The file a path leads to once the links of its last component are followed;
// a link to nowhere leads to the file that writing through it would create.
kelvora::Expected<std::string, std::string> link_target(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return unexpected(os_error_text(errno));
    if (static_cast<size_t>(n) == sizeof buf) return unexpected(os_error_text(ENAMETOOLONG));
    std::string to(buf, static_cast<size_t>(n));
    if (to.empty() || to[0] != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) to.insert(0, path, 0, slash + 1);
    }
    path = std::move(to);
  }
  return unexpected(os_error_text(ELOOP));
}

// ".{name}.{tag}.partial": hidden, and named so that no one takes it for a result.
std::string staged_name(const std::string& name, uint64_t tag) {
  size_t keep = std::min(name.size(), kMaxNamePart);
  // Never cut a UTF-8 character in two.
  while (keep < name.size() && keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
  std::string staged = ".";
  staged.append(name, 0, keep).append(".").append(hex).append(".partial");
  return staged;
}

}  // namespace

kelvora::Expected<StagedOutput, std::string> StagedOutput::create(const std::string& output_path) {
  // What opening the path for writing would answer for these.
  if (output_path.empty()) return unexpected(os_error_text(ENOENT));
  if (output_path.back() == '/') return unexpected(os_error_text(EISDIR));
  auto target = link_target(output_path);
  if (!target) return unexpected(target.error());
  const size_t slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target->substr(0, slash + 1);
  const std::string name = target->substr(folder.size());

  // An existing output must be one the user may write: the rename at the end
  // would replace it regardless.
  std::optional<struct stat> existing;
  const int current = ::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (current < 0 && errno != ENOENT) return unexpected(os_error_text(errno));
  if (current >= 0) {
    struct stat st;
    if (::fstat(current, &st) == 0) existing = st;
    ::close(current);
  }

  std::random_device random;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const uint64_t tag = (static_cast<uint64_t>(random()) << 32) ^ random();
    std::string staged = folder + staged_name(name, tag);
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return unexpected(os_error_text(errno));
    StagedOutput output(std::move(staged), std::move(*target), las::OutputFile::from_fd(fd));
    if (existing) {
      // Written over in place, the file kept its group and permission bits.
      if (::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) != 0) {
        // A group the user is not in: the folder's stays.
      }
      if (::fchmod(fd, existing->st_mode & 0777) != 0) return unexpected(os_error_text(errno));
    }
    return output;
  }
  return unexpected(os_error_text(EEXIST));
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : staged_(std::move(other.staged_)),
      target_(std::move(other.target_)),
      file_(std::move(other.file_)) {
  other.staged_.clear();
}

StagedOutput::~StagedOutput() {
  if (!staged_.empty()) ::unlink(staged_.c_str());
}

kelvora::Expected<void, std::string> StagedOutput::commit() {
  file_.reset();
  if (::rename(staged_.c_str(), target_.c_str()) != 0) return unexpected(os_error_text(errno));
  staged_.clear();
  return {};
}

}  // namespace pointcloud
