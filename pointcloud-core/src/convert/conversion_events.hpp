#pragma once
// Sending the run's "conversion-progress" records.

#include <cstdint>
#include <optional>
#include <string>

#include "pointcloud/progress.hpp"

namespace pointcloud {

inline void send_progress(ProgressReporter& reporter, const std::string& file, uint32_t percent,
                          uint64_t processed, uint64_t total, const char* status,
                          std::optional<std::string> message) {
  reporter.report_conversion(
      ConversionProgress{file, percent, processed, total, status, std::move(message)});
}

// Percent of a pass: base + trunc(done / total * span), clamped to [0, u32 max], at most cap.
inline uint32_t pass_percent(uint64_t done, uint64_t total, double span, uint32_t base,
                             uint32_t cap) {
  double f = static_cast<double>(done) / static_cast<double>(total) * span;
  if (!(f >= 0.0)) f = 0.0;  // NaN as well
  if (f > 4294967295.0) f = 4294967295.0;
  const uint64_t p = static_cast<uint64_t>(f) + base;
  return static_cast<uint32_t>(p < cap ? p : cap);
}

}  // namespace pointcloud
