#pragma once
// Checks that the conversion and the classification pipelines share.

#include <sys/stat.h>

#include <string>

namespace pointcloud {

// Whether two paths name the same file on disk (device and file identity),
// however they are written.
inline bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The writer's text for points outside its root cube.
inline bool is_boundary_rejection(const std::string& text) {
  return text.find("not inside the bounds") != std::string::npos ||
         text.find("NotInBounds") != std::string::npos ||
         text.find("PointNotInBounds") != std::string::npos;
}

// The refusal of an output path that names the input file.
inline constexpr const char* kOutputIsInputText =
    "The output path names the input file; choose another output path";

}  // namespace pointcloud
