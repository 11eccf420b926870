#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "bounds_scan.hpp"
#include "conversion_events.hpp"
#include "crs_resolution.hpp"
#include "input_integrity.hpp"
#include "las/reader.hpp"
#include "pipeline_guards.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/convert/input_file.hpp"
#include "pointcloud/convert/validation.hpp"
#include "pointcloud/crs/header_rebuild.hpp"
#include "staged_output.hpp"
#include "verify_output.hpp"
#include "write_step.hpp"

namespace pointcloud {
namespace {

using Text = kelvora::Expected<std::string, std::string>;

// Within 1e-6 of the header on every axis; a NaN anywhere counts as outside.
bool inside_header_bounds(const kelvora::Bounds& header, const kelvora::Bounds& scanned) {
  constexpr double kTolerance = 1e-6;
  auto axis = [&](double hmin, double hmax, double smin, double smax) {
    return hmin - kTolerance <= smin && smax <= hmax + kTolerance;
  };
  return axis(header.min.x, header.max.x, scanned.min.x, scanned.max.x) &&
         axis(header.min.y, header.max.y, scanned.min.y, scanned.max.y) &&
         axis(header.min.z, header.max.z, scanned.min.z, scanned.max.z);
}

std::optional<std::vector<uint8_t>> wkt_bytes(const std::optional<std::string>& wkt) {
  if (!wkt) return std::nullopt;
  return std::vector<uint8_t>(wkt->begin(), wkt->end());
}

// Scales and offsets of a reprojected header: 0.001 and floor(minimum); a
// geographic target keeps 0.0000001 degrees on x and y, since 0.001 degrees
// would round positions away by up to about 100 m.
las::Transforms reprojected_transforms(const kelvora::Bounds& b, bool geographic_target) {
  const double xy_scale = geographic_target ? 0.0000001 : 0.001;
  return las::Transforms{{xy_scale, std::floor(b.min.x)},
                         {xy_scale, std::floor(b.min.y)},
                         {0.001, std::floor(b.min.z)}};
}

}  // namespace

Text run_conversion(ConversionJob job) {
  ProgressReporter& reporter = *job.reporter;
  const std::string& input = job.input_path;
  const CrsOptions& options = job.crs;

  if (same_file(job.output_path, input)) {
    return kelvora::unexpected(std::string(kOutputIsInputText));
  }
  // Written beside the output path: a run that does not finish leaves the
  // output path as it was.
  auto output = StagedOutput::create(job.output_path);
  if (!output) return kelvora::unexpected("Failed to create output: " + output.error());
  send_progress(reporter, input, 0, 0, 0, "reading", "Reading input file...");

  las::Header header;
  las::PointDataExtent extent;
  {
    auto source = open_input_file(input);
    if (!source) return kelvora::unexpected(source.error());
    auto reader = las::Reader::open(std::move(*source));
    if (!reader) return kelvora::unexpected("Failed to open input file: " + reader.error().message);
    header = (*reader)->header();
    extent = (*reader)->point_data_extent();
  }
  if (header.number_of_points == 0)
    return kelvora::unexpected(std::string("File contains no points"));
  if (is_copc_file(header))
    return kelvora::unexpected(std::string("File is already in COPC format"));
  // A file cut short is known from its size or chunk table alone: no pass over
  // its points is needed to refuse it.
  if (extent.readable < header.number_of_points) {
    return kelvora::unexpected(
        unreadable_points_text(extent.readable, header.number_of_points, extent.shortfall));
  }

  auto resolution = resolve_crs(header, options);
  if (!resolution) return kelvora::unexpected(resolution.error());
  const uint64_t header_count = header.number_of_points;

  uint64_t announced = 0;
  std::optional<crs::Transformer> transform;
  if (!resolution->reproject) {
    auto scan = scan_bounds(input, header_count, reporter, nullptr);
    if (!scan) return kelvora::unexpected(scan.error());
    if (!inside_header_bounds(header.bounds, scan->bounds) || resolution->output_wkt) {
      auto rebuilt = crs::rebuild_header(header, scan->bounds, std::nullopt,
                                         wkt_bytes(resolution->output_wkt));
      if (!rebuilt) return kelvora::unexpected(rebuilt.error());
      header = std::move(*rebuilt);
    } else {
      // Points up to 1e-6 outside the header's box keep the header, but the
      // writer's cube is built around its box: widen the box to them so that
      // none is left out.
      header.bounds.grow(scan->bounds.min);
      header.bounds.grow(scan->bounds.max);
    }
    announced = scan->accepted;
  } else {
    auto source = crs::projection_for_crs(*resolution->source, options.source_proj4);
    if (!source) return kelvora::unexpected(source.error());
    auto target = crs::projection_for_epsg(*options.target_epsg, options.target_proj4);
    if (!target) return kelvora::unexpected(target.error());
    auto created = crs::Transformer::create(*source, *target);
    if (!created)
      return kelvora::unexpected("Projection transform failed: " + created.error().message);
    transform.emplace(std::move(*created));

    // One transformer per further core, up to seven, for a large scan.
    std::vector<crs::Transformer> helpers;
    if (header_count >= kParallelTransformPoints) {
      const unsigned cores = std::thread::hardware_concurrency();
      for (unsigned i = 1; i < std::min(cores, 8u); ++i) {
        auto helper = crs::Transformer::create(*source, *target);
        if (!helper) break;
        helpers.push_back(std::move(*helper));
      }
    }
    auto scan = scan_bounds(input, header_count, reporter, &*transform, std::move(helpers));
    if (!scan) return kelvora::unexpected(scan.error());
    if (scan->skipped > 0) {
      send_progress(
          reporter, input, 13, 0, 0, "converting",
          "Warning: " + std::to_string(scan->skipped) + " points skipped (transform error)");
    }
    auto rebuilt = crs::rebuild_header(
        header, scan->bounds, reprojected_transforms(scan->bounds, target->is_geographic()),
        wkt_bytes(resolution->output_wkt));
    if (!rebuilt) return kelvora::unexpected(rebuilt.error());
    header = std::move(*rebuilt);
    announced = scan->accepted;
  }

  auto source = open_input_file(input);
  if (!source) return kelvora::unexpected(source.error());
  auto written = write_copc(std::move(*source), std::move(header), announced, output->take_file(),
                            reporter, input, transform ? &*transform : nullptr);
  if (!written) return kelvora::unexpected(written.error());
  send_progress(reporter, input, 100, announced, announced, "done", "Conversion complete");

  auto verified = verify_output(output->path(), reporter, input);
  if (!verified) return kelvora::unexpected(verified.error());
  if (auto moved = output->commit(); !moved) {
    return kelvora::unexpected("Failed to create output: " + moved.error());
  }
  return job.output_path;
}

}  // namespace pointcloud
