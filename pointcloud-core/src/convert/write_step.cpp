/*
 * Runs the write pass of a conversion. It opens a LAS reader over the input, streams its points
 * through a shuffling wrapper into a COPC writer, and then picks the outcome in a fixed order:
 * cancellation first, then points the reader lost, then the writer's own result. A writer
 * rejection of points outside its root cube is turned into a warning, and the run still succeeds.
 * The shuffled stream and the writer live in an inner scope, so both are destroyed before the
 * reader's loss counts are read.
 */
#include "write_step.hpp"
#include "pipeline_guards.hpp"

#include <algorithm>

#include "conversion_events.hpp"
#include "convert/shuffle/shuffled_points.hpp"
#include "copc/writer.hpp"
#include "input_integrity.hpp"
#include "las/reader.hpp"
#include "pointcloud/writer_wkt.hpp"

namespace pointcloud {
kelvora::Expected<void, std::string> write_copc(std::unique_ptr<las::Source> input,
                                                las::Header header, uint64_t announced,
                                                std::unique_ptr<las::OutputFile> output,
                                                ProgressReporter& reporter,
                                                const std::string& input_path,
                                                crs::Transformer* transform) {
  auto reader = las::Reader::open(std::move(input));
  if (!reader) return kelvora::unexpected("Failed to open file: " + reader.error().message);
  // Reported at 15 percent, with none of the announced points processed yet.
  send_progress(reporter, input_path, 15, 0, announced, "converting", "Writing COPC...");

  copc::Result<void> written;
  bool cancelled = false;
  {
    ShuffledPoints points(PointSource(**reader, reporter, transform), reporter, input_path,
                          announced);
    auto writer = copc::create_writer(std::move(output), std::move(header), wkt_for_writer);
    if (!writer) {
      return kelvora::unexpected("Failed to create COPC writer: " +
                                 copc::to_string(writer.error()));
    }
    (*writer)->buffer_limit = kConversionBufferLimit;
    written = copc::write_points(**writer, points, announced);
    // Read while the stream still exists. A cancelled run ignores whatever the writer returned, so
    // this is checked first below.
    cancelled = points.cancelled();
  }  // the shuffle's thread has ended: the reader's counts are settled

  if (cancelled) return kelvora::unexpected(std::string("Conversion cancelled"));
  // Points the input could not give come first: rejections by the writer are
  // only worth a warning when every point reached it.
  const las::Header& input_header = (*reader)->header();
  if (const las::ReadLoss& loss = (*reader)->read_loss(); loss.points > 0) {
    const uint64_t count = input_header.number_of_points;
    // The message gets the number of points read, clamped at zero. With a header count of 1000 and
    // 30 lost points it reads 970 of 1000. A loss of 1200 gives 0 of 1000 rather than a wrapped
    // unsigned difference.
    return kelvora::unexpected(
        unreadable_points_text(count - std::min(loss.points, count), count, loss.first_reason));
  }
  if (written) return {};
  const std::string text = copc::to_string(written.error());
  // Only a writer failure whose text names an out-of-bounds point is forgiven: the run reports a
  // warning at 96 percent and succeeds. Any other failure is returned with a prefix.
  if (is_boundary_rejection(text)) {
    send_progress(reporter, input_path, 96, 0, 0, "converting",
                  "Warning: some boundary points were skipped (float precision)");
    return {};
  }
  return kelvora::unexpected("Conversion failed: " + text);
}

}  // namespace pointcloud
