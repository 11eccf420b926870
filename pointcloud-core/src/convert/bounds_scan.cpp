#include "bounds_scan.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "conversion_events.hpp"
#include "input_integrity.hpp"
#include "las/reader.hpp"
#include "pointcloud/convert/input_file.hpp"
#include "scan_transforms.hpp"

namespace pointcloud {
kelvora::Expected<ScanResult, std::string> scan_bounds(const std::string& input_path,
                                                       uint64_t header_count,
                                                       ProgressReporter& reporter,
                                                       crs::Transformer* transform,
                                                       std::vector<crs::Transformer> helpers) {
  const char* message = transform ? "Scanning reprojected bounds..." : "Scanning bounds...";
  send_progress(reporter, input_path, 2, 0, header_count, "converting", message);

  auto source = open_input_file(input_path);
  if (!source) return kelvora::unexpected(source.error());
  auto reader = las::Reader::open(std::move(*source));
  if (!reader) return kelvora::unexpected("Failed to open input: " + reader.error().message);

  // Large reprojected scans move their points on the helpers' threads.
  std::unique_ptr<ScanTransforms> pool;
  if (transform && header_count >= kParallelTransformPoints) {
    pool = ScanTransforms::start(std::move(helpers));
  }

  ScanResult r;
  r.bounds = empty_scan_bounds();
  const uint64_t step = std::max<uint64_t>(1000, header_count / 100);
  uint64_t n = 0;
  uint64_t last = 0;
  // Only the coordinates matter here: packed records, with x, y and z taken
  // from them exactly as a full point read gives them.
  const las::Header& header = (*reader)->header();
  std::vector<uint8_t> record(header.point_format.len());
  for (;;) {
    auto read = (*reader)->read_record(record.data());
    if (read && !*read) break;
    if (reporter.is_cancelled()) return kelvora::unexpected(std::string("Conversion cancelled"));
    if (!read) continue;  // the reader counts what it passed over
    const las::RawXyz raw = las::read_raw_xyz(record.data());
    const kelvora::Vector p{header.transforms.x.direct(raw.x), header.transforms.y.direct(raw.y),
                            header.transforms.z.direct(raw.z)};
    if (!transform) {
      r.bounds.grow(p);
      ++r.accepted;
    } else if (pool) {
      pool->add(p);
    } else if (auto moved = transform->transform_file_point(p)) {
      r.bounds.grow(*moved);
      ++r.accepted;
    } else {
      ++r.skipped;
    }
    ++n;  // transformed or skipped, however the transform went
    if (n - last >= step) {
      send_progress(reporter, input_path, pass_percent(n, header_count, 10.0, 2, 12), n,
                    header_count, "converting", message);
      last = n;
    }
  }
  // Any point the input could not give ends the run: a survey must not
  // lose points without a word.
  if (const las::ReadLoss& loss = (*reader)->read_loss(); loss.points > 0) {
    return kelvora::unexpected(unreadable_points_text(
        header_count - std::min(loss.points, header_count), header_count, loss.first_reason));
  }
  if (pool) {
    const TransformedBounds moved = pool->finish();
    r.bounds = moved.bounds;
    r.accepted = moved.transformed;
    r.skipped = moved.skipped;
  }
  if (!transform && r.accepted == 0) {
    return kelvora::unexpected(std::string("File contains no valid points"));
  }
  if (transform && r.accepted == 0) {
    return kelvora::unexpected(std::string("No valid points after reprojection"));
  }
  return r;
}

}  // namespace pointcloud
