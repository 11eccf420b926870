/*
 * Connects pipeline progress and cancel checks to app events and the cancel registries. Each
 * reporter sends only its own kind of progress event and checks only its own registry, using the
 * input path it was built with. The conversion reporter uses the cached lookup, keeping its cache
 * in last_lookup_.
 */
#include "kelvora/commands/reporters.hpp"

#include "kelvora/commands/cancel_registry.hpp"

namespace kelvora {

void ConversionReporter::report_conversion(pointcloud::ConversionProgress progress) {
  emit_conversion_progress(*app_handle_, progress);
}

bool ConversionReporter::is_cancelled() {
  return conversion_cancel_flags().lookup(input_path_, last_lookup_);
}

void ClassificationReporter::report_classification(pointcloud::ClassificationProgress progress) {
  app_handle_->emit(kClassificationProgressEvent,
                    pointcloud::serialize_classification_progress(progress));
}

bool ClassificationReporter::is_cancelled() {
  return is_classification_cancelled(input_path_);
}

void emit_conversion_progress(AppHandle& app_handle, const pointcloud::ConversionProgress& p) {
  app_handle.emit(kConversionProgressEvent, pointcloud::serialize_conversion_progress(p));
}

}  // namespace kelvora
