#pragma once
// How conversion and classification runs report progress and learn of cancels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pointcloud {

struct ConversionProgress {
  std::string file;
  uint32_t percent = 0;
  uint64_t points_processed = 0;
  uint64_t total_points = 0;
  std::string status;
  std::optional<std::string> message;
};

struct ClassificationProgress {
  std::string file;
  uint32_t percent = 0;
  std::string status;
  std::optional<std::string> message;
};

// Each implementation acts on one kind of record and drops the other.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  virtual void report_conversion(ConversionProgress progress) = 0;
  virtual void report_classification(ClassificationProgress progress) = 0;
  virtual bool is_cancelled() = 0;
};

// Compact JSON with the keys in field order:
// {"file":..,"percent":..,"pointsProcessed":..,"totalPoints":..,"status":..,"message":..}
std::string serialize_conversion_progress(const ConversionProgress& p);
// {"file":..,"percent":..,"status":..,"message":..}
std::string serialize_classification_progress(const ClassificationProgress& p);

// A JSON string literal: quotation mark, backslash and control characters
// escaped, everything else unchanged.
std::string json_quote(std::string_view text);

}  // namespace pointcloud
