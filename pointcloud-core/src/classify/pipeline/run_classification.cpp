/*
 * Runs a whole classification from the input path to a committed output file. It refuses an output
 * equal to the input, stages the output, reads the header and builds projections from WGS 84 to
 * the file's CRS, then derives the scaled parameters. The model's geometry is reprojected into the
 * file's CRS. Phase 1 collects pole point keys through one reader. Phase 2 builds wire segments
 * and a grid in a metric frame, then streams every point through a second reader into the COPC
 * writer by way of ClassifiedPoints, which receives the keys, grid and segments. Cancellation is
 * checked between phases, and the output is committed only at the end.
 */
#include <algorithm>
#include <cmath>

#include "classify/geometry/metric_frame.hpp"
#include "classify/pipeline/classification_params.hpp"
#include "classify/poles/classify_poles.hpp"
#include "classify/wires/classified_points.hpp"
#include "classify/wires/wire_index.hpp"
#include "convert/input_integrity.hpp"
#include "copc/reader.hpp"
#include "copc/writer.hpp"
#include "pipeline_guards.hpp"
#include "pointcloud/classify/classification.hpp"
#include "pointcloud/convert/input_file.hpp"
#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_table.hpp"
#include "pointcloud/crs/projection.hpp"
#include "pointcloud/writer_wkt.hpp"
#include "staged_output.hpp"

namespace pointcloud {
namespace {

using Text = kelvora::Expected<std::string, std::string>;

void send_classification_progress(ProgressReporter& reporter, const std::string& input_path,
                                  uint32_t percent, const char* status, std::string message) {
  // The conversion-only fields have no place in this record; every event here carries a message.
  reporter.report_classification({input_path, percent, status, std::move(message)});
}

std::string point_iterator_error_text(const copc::CopcError& e) {
  return "Failed to create point iterator: " + copc::to_string(e);
}
std::string output_file_error_text(const copc::CopcError& e) {
  return "Failed to create output file: " + copc::to_string(e);
}

// Each call opens a new source and reader, so phases 1 and 2 read the input independently.
kelvora::Expected<copc::CopcReader, std::string> open_input_buffered(const std::string& path,
                                                                     const char* prefix) {
  auto source = open_input_file(path);
  if (!source) return kelvora::unexpected(source.error());
  auto reader = copc::open_reader(std::move(*source));
  // The prefix labels only reader errors; an error from open_input_file passes through as it is.
  if (!reader) return kelvora::unexpected(prefix + copc::to_string(reader.error()));
  return std::move(*reader);
}

// Phase 2's frame for a file in longitude and latitude: around the centre of its
// points, so that all of them lie within the frame's accurate reach.
MetricFrame wire_frame(const las::Header& header, bool geographic) {
  if (!geographic) return MetricFrame();
  // The centre of the header bounds: x 10 to 12 and y 50 to 51 give the reference (11, 50.5).
  return MetricFrame::around((header.bounds.min.x + header.bounds.max.x) / 2,
                             (header.bounds.min.y + header.bounds.max.y) / 2);
}

// The larger of two lengths; where one is NaN, the other.
double larger(double a, double b) {
  // Used for the grid cell size, so a NaN buffer does not become the cell size while the other is
  // usable.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// The file's CRS: the EPSG table's definition of its code, else the CRS that
// its GeoTIFF keys define.
kelvora::Expected<crs::Projection, std::string> target_projection(const crs::Crs& file_crs) {
  // A file without a horizontal code is looked up as code 0.
  const uint16_t code = file_crs.horizontal.value_or(0);
  // The table's definition is taken before the file's own definition text.
  if (auto definition = crs::epsg_definition(code)) {
    auto target = crs::Projection::from_proj4(definition->proj4);
    if (!target) {
      return kelvora::unexpected("Failed to create target projection for EPSG:" +
                                 std::to_string(code) + ": " + target.error());
    }
    return target;
  }
  if (file_crs.definition.empty()) {
    return kelvora::unexpected("No definition in the EPSG table for EPSG:" + std::to_string(code));
  }
  auto target = crs::Projection::from_proj4(file_crs.definition);
  if (!target) {
    return kelvora::unexpected("Failed to create target projection for the file's CRS: " +
                               target.error());
  }
  return target;
}

}  // namespace

Text run_classification(ClassificationJob job) {
  ProgressReporter& reporter = *job.reporter;
  const std::string& input = job.input_path;
  const ClassificationModel& model = job.request.model;
  const std::string& output_path = job.request.output_path;
  auto event = [&](uint32_t percent, std::string message) {
    send_classification_progress(reporter, input, percent, "classifying", std::move(message));
  };

  // Refused before any output is staged or the input is opened.
  if (same_file(output_path, input)) {
    return kelvora::unexpected(std::string(kOutputIsInputText));
  }
  // Written beside the output path: a run that does not finish leaves the
  // output path as it was.
  auto output = StagedOutput::create(output_path);
  if (!output) return kelvora::unexpected("Failed to create output: " + output.error());
  event(0, "Opening input file...");

  auto first = open_input_buffered(input, "Failed to open COPC file: ");
  if (!first) return kelvora::unexpected(first.error());
  const las::Header header = first->header();
  // An empty file ends the run with an error rather than producing an empty output.
  if (header.number_of_points == 0)
    return kelvora::unexpected(std::string("File contains no points"));
  event(2, "Setting up coordinate projection...");

  // The model's geometry is given in WGS 84 longitude and latitude; this is the source for
  // reprojecting it into the file's CRS.
  auto source = crs::Projection::from_proj4("+proj=longlat +datum=WGS84 +no_defs");
  if (!source) return kelvora::unexpected("Failed to create source projection: " + source.error());
  auto file_crs = crs::read_crs_from_header(header);
  if (!file_crs) {
    return kelvora::unexpected("Failed to parse CRS from file: " +
                               crs::debug_text(file_crs.error()));
  }
  auto target = target_projection(*file_crs);
  if (!target) return kelvora::unexpected(target.error());
  // A geographic file's lengths stay metres (its z factor is 1) and meet its
  // degrees through local frames.
  const bool geographic = target->is_geographic();
  const double z_factor = z_factor_for_header(header);
  const ClassificationParams params = classification_params(model.classes, z_factor);
  event(5, "Transforming feature coordinates...");

  // The slot order matters: slot 0 (poles) feeds phase 1, and phase 2 reads slots 1 to 7 by
  // position.
  const GeometryList* lists[8] = {
      &model.poles,         &model.primary_wires,    &model.secondary_wires,
      &model.telecom_wires, &model.underbuilt_wires, &model.guy_wires,
      &model.service_wires, &model.crossarms};
  GeometryList projected[8];
  for (int i = 0; i < 8; ++i) {
    // Any list that fails to reproject ends the run before any point is read.
    auto p = crs::reproject_groups(*lists[i], *source, *target, z_factor);
    if (!p) return kelvora::unexpected(p.error());
    projected[i] = std::move(*p);
  }
  if (reporter.is_cancelled()) return kelvora::unexpected(std::string("Classification cancelled"));
  event(8, "Phase 1: Classifying poles...");

  PoleKeySet pole_keys;
  // With no poles, phase 1 is skipped and pole_keys stays empty.
  if (!projected[0].empty()) {
    // Reuses the first reader; phase 2 opens its own.
    auto keys =
        classify_poles(*first, projected[0], params, header.transforms, geographic, reporter);
    if (!keys) return kelvora::unexpected(keys.error());
    pole_keys = std::move(*keys);
  }
  event(20, "Phase 1 complete: " + std::to_string(pole_keys.size()) + " pole points classified");
  if (reporter.is_cancelled()) return kelvora::unexpected(std::string("Classification cancelled"));
  event(22, "Phase 2: Building wire index...");

  const ClassificationCodes& c = model.classes;
  const MetricFrame frame = wire_frame(header, geographic);
  std::vector<WireSegment> segments;
  // Every list passes through the same frame, so the segments and the grid share one set of metric
  // coordinates.
  auto append = [&](const GeometryList& list, uint8_t code_of_list, double half_width) {
    auto s = build_wire_segments(frame.to_metres(list), code_of_list, half_width);
    segments.insert(segments.end(), s.begin(), s.end());
  };
  // Crossarms use crossarm_buffer and guy wires use guy_buffer; all other wires use wire_buffer.
  append(projected[7], c.crossarms, params.crossarm_buffer);
  append(projected[1], c.primary_wires, params.wire_buffer);
  append(projected[2], c.secondary_wires, params.wire_buffer);
  append(projected[3], c.telecom_wires, params.wire_buffer);
  append(projected[4], c.underbuilt_wires, params.wire_buffer);
  append(projected[5], c.guy_wires, params.guy_buffer);
  append(projected[6], c.service_wires, params.wire_buffer);
  const WireGrid grid =
      build_wire_grid(segments, 2.0 * larger(params.wire_buffer, params.guy_buffer));
  event(25, "Phase 2: Streaming " + std::to_string(header.number_of_points) + " points...");

  auto second = open_input_buffered(input, "Failed to reopen COPC file: ");
  if (!second) return kelvora::unexpected(second.error());
  // The second reader's header seeds the output header; wkt_for_writer supplies a WKT record when
  // that header has none.
  las::Header writer_header = second->header();
  auto iter = copc::query_points(*second, copc::LodSelection::all(), copc::BoundsSelection::all());
  if (!iter) return kelvora::unexpected(point_iterator_error_text(iter.error()));
  // The stream gives the points of the nodes the hierarchy reaches, and a read
  // error ends the run: with nodes that hold fewer points than the header
  // counts, the others would be left out without a word.
  const uint64_t reachable = static_cast<uint64_t>(std::max<int64_t>(iter->total_points_left(), 0));
  if (reachable < header.number_of_points) {
    return kelvora::unexpected(unreadable_points_text(
        reachable, header.number_of_points, "its hierarchy holds fewer points than its header"));
  }
  // Read errors during streaming are recorded in points and checked after write_points returns.
  ClassifiedPoints points(std::move(*iter), header.transforms, header.number_of_points, pole_keys,
                          model.classes, grid, segments, frame, reporter, input);

  auto writer = copc::create_writer(output->take_file(), std::move(writer_header), wkt_for_writer);
  if (!writer) return kelvora::unexpected(output_file_error_text(writer.error()));
  auto written = copc::write_points(**writer, points, header.number_of_points);
  // A read error is checked before the write result, so a failed read is reported as such even
  // when the write failed too.
  if (points.read_error()) {
    return kelvora::unexpected("Failed to read point: " + copc::to_string(*points.read_error()));
  }
  if (!written) {
    const std::string text = copc::to_string(written.error());
    // Only a write failure that is_boundary_rejection accepts becomes a warning; the run then
    // still commits.
    if (!is_boundary_rejection(text)) {
      return kelvora::unexpected("Classification write failed: " + text);
    }
    event(96, "Warning: some boundary points were skipped");
  }
  // Reached only when every earlier step succeeded; any earlier return leaves the output path as
  // it was.
  if (auto moved = output->commit(); !moved) {
    return kelvora::unexpected("Failed to create output: " + moved.error());
  }
  send_classification_progress(reporter, input, 100, "done", "Classification complete");
  // The result is the output path given in the request.
  return output_path;
}

}  // namespace pointcloud
