#pragma once
// The one text for an input that cannot give every point its header announces:
// cut short, or damaged.

#include <cstdint>
#include <string>

namespace pointcloud {

// "Input file is truncated or damaged: {read} of {count} points could be read ({reason})",
// the counts with thousands separators.
std::string unreadable_points_text(uint64_t read, uint64_t count, const std::string& reason);

}  // namespace pointcloud
