#pragma once
// The progress reporters of conversion and classification runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvora/app_handle.hpp"
#include "kelvora/commands/cancel_registry.hpp"
#include "pointcloud/progress.hpp"

namespace kelvora {

inline constexpr const char* kConversionProgressEvent = "conversion-progress";
inline constexpr const char* kClassificationProgressEvent = "classification-progress";

class ConversionReporter final : public pointcloud::ProgressReporter {
 public:
  ConversionReporter(std::shared_ptr<AppHandle> app_handle, std::string input_path)
      : app_handle_(std::move(app_handle)), input_path_(std::move(input_path)) {}
  void report_conversion(pointcloud::ConversionProgress progress) override;
  void report_classification(pointcloud::ClassificationProgress) override {}
  // Asked once for every point read: answered from the last lookup while the
  // registry has not changed.
  bool is_cancelled() override;

 private:
  std::shared_ptr<AppHandle> app_handle_;
  std::string input_path_;
  std::atomic<uint64_t> last_lookup_{CancelRegistry::kNoLookup};
};

class ClassificationReporter final : public pointcloud::ProgressReporter {
 public:
  ClassificationReporter(std::shared_ptr<AppHandle> app_handle, std::string input_path)
      : app_handle_(std::move(app_handle)), input_path_(std::move(input_path)) {}
  void report_conversion(pointcloud::ConversionProgress) override {}
  void report_classification(pointcloud::ClassificationProgress progress) override;
  bool is_cancelled() override;

 private:
  std::shared_ptr<AppHandle> app_handle_;
  std::string input_path_;
};

// Sends one "conversion-progress" event (the final event of a run).
void emit_conversion_progress(AppHandle& app_handle, const pointcloud::ConversionProgress& p);

}  // namespace kelvora
