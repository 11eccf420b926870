#pragma once
// The COPC writer: creation and header, point placement in the octree, chunks
// and closing.
//
// Typical use:
//   auto w = copc::create_writer(std::move(file), header, wkt_for_header);
//   (*w)->buffer_limit = 134217728;          // optional
//   copc::write_points(**w, stream, count);  // places every point and closes
//
// CRS seam. When the input carries no WKT record, the writer adds one for the
// input's EPSG code. Reading that code and finding its WKT belong to the CRS
// subsystem, which sits above this library, so the caller passes them in as a
// `WktForHeader` callback: given the input header it returns the WKT text of the
// header's horizontal EPSG code from the EPSG definitions table, or nothing when
// the header's CRS cannot be read or the code is not in the table. The
// conversion and the classification pass a callback built on
// `read_crs_from_header` and the EPSG table; an empty callback adds no record.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "copc/compressor.hpp"
#include "copc/error.hpp"
#include "copc/flat_hash.hpp"
#include "copc/records.hpp"
#include "copc/spill_file.hpp"
#include "copc/writer_octree.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/point.hpp"

namespace copc {

using WktForHeader = std::function<std::optional<std::string>(const las::Header&)>;

inline constexpr uint32_t kRootCellsPerAxis = 147;
inline constexpr uint32_t kNodeCellsPerAxis = 221;
inline constexpr int32_t kMinNodeSize = 256;
inline constexpr int32_t kMaxNodeSize = 8192;

// A node's packed records not yet compressed, and how many of those bytes the
// sampled placement counted in `buffered_bytes` (greedy placement counts none).
//
// Greedy bytes do not count towards the buffer limit. Once the sampled nodes
// of a large run are all flushed, the remaining points go greedily to tens of
// thousands of nodes below them, each written only at 8192 points, so their
// buffers would hold most of the input. To keep such runs near the limit
// whatever their size, greedy-only buffers move to an unnamed temporary file
// (`spill`) whenever a quarter of the limit in greedy bytes has come in since
// the last move (only when a limit is set), and are read back when their node
// is written. Placement and the chunks written are the same as without it; a
// failure of the temporary file is an `Io` error of the placement or close.
// What still grows with the input is the octree (256 bytes per split node)
// and the bookkeeping of the chunks written.
struct NodeBuffer {
  RecordBuffer bytes;  // the records after the spilled ones
  uint64_t counted = 0;
  detail::SpillSegment spilled;  // the last of the segments holding the node's first records
  uint64_t spilled_bytes = 0;
  detail::TreeNode* node = nullptr;  // the node the records were placed in

  uint64_t length() const { return spilled_bytes + bytes.size(); }
};

struct CopcWriter {
  las::Header header;
  CopcCompressor compressor;
  std::vector<Entry> entries;
  // The octree, its root cube included (see writer_octree.hpp).
  detail::Octree tree;
  detail::FlatMap<VoxelKey, NodeBuffer, detail::empty_voxel_key> node_buffers;
  detail::CellKeySet occupied_cells{kRootCellsPerAxis, 2 * kNodeCellsPerAxis};
  detail::VoxelKeySet flushed_nodes;
  detail::FlatMap<VoxelKey, std::vector<uint64_t>, detail::empty_voxel_key> node_cells;
  uint64_t start = 0;
  CopcInfo copc_info;
  uint64_t buffered_bytes = 0;
  uint64_t buffer_limit = 0;  // 0: node buffers stay in memory until close
  int32_t min_node_size = kMinNodeSize;
  int32_t max_node_size = kMaxNodeSize;
  bool is_closed = false;

  CopcWriter() = default;
  CopcWriter(const CopcWriter&) = delete;
  CopcWriter& operator=(const CopcWriter&) = delete;
  // Releasing a writer that is still open closes it (the outcome is discarded).
  ~CopcWriter();

  // Keys of the buffers whose chunks are being written in the background, in
  // writing order, and their record bytes; their entries join `entries` once
  // written.
  std::vector<VoxelKey> pending_keys;
  uint64_t pending_bytes = 0;

  // Greedy nodes that reached max_node_size, waiting for the worker threads
  // (the next batch of chunks starts with them), and their record bytes.
  std::vector<VoxelKey> queued_keys;
  std::vector<RecordBuffer> queued_chunks;
  uint64_t queued_bytes = 0;

  // Greedy buffers waiting in a temporary file, and the greedy bytes that came
  // in since they were last moved there.
  detail::SpillFile spill;
  uint64_t greedy_since_spill = 0;

  // Scratch space for one packed record.
  std::vector<uint8_t> record;
  // Stack and candidate list of the placement walks, kept to avoid allocations.
  std::vector<detail::TreeNode*> walk;
  std::vector<detail::TreeNode*> candidates;
};

// Takes the newly created output file (positioned where the header goes) and the
// input header; writes the header, the COPC info placeholder, the LAZ record and
// the kept records. On failure the file is closed.
Result<std::unique_ptr<CopcWriter>> create_writer(std::unique_ptr<las::OutputFile> file,
                                                  las::Header header,
                                                  const WktForHeader& wkt_for_header = {});

// The WKT bytes with a missing vertical datum type (2005) filled in, or the bytes unchanged.
std::vector<uint8_t> fix_vertical_datum_wkt(const std::vector<uint8_t>& bytes);

// A stream of points: next() fills `p` and gives true, or gives false at the end.
class PointStream {
 public:
  virtual ~PointStream() = default;
  virtual bool next(las::Point& p) = 0;
  // True when the stream ended because its owner gave the run up: the file
  // will be thrown away, so write_points does not finish it.
  virtual bool abandoned() const { return false; }
};

// Adapts a callable `bool(las::Point&)` to a PointStream.
template <class F>
class FunctionPointStream final : public PointStream {
 public:
  explicit FunctionPointStream(F f) : f_(std::move(f)) {}
  bool next(las::Point& p) override { return f_(p); }

 private:
  F f_;
};

// The sampled placement's target level for `n` announced points.
uint64_t sampling_depth(uint64_t n);

// Places every point of the stream (greedily when n < 8448, else by sampling for
// the first n points), skipping points that do not fit the header, and closes the
// writer. Gives the closing error, else a placement error, else the remembered
// rejection, else success. After an abandoned stream the writer counts as closed
// but its file is left unfinished.
Result<void> write_points(CopcWriter& writer, PointStream& points, uint64_t n);

Result<void> add_point_greedy(CopcWriter& writer, const las::Point& p);
Result<void> add_point_stochastic(CopcWriter& writer, const las::Point& p, uint64_t depth);

// The 64-bit key of the sampling cell of a point's coordinates at `level`.
uint64_t cell_key(const CopcInfo& info, int32_t level, double x, double y, double z);

// Writes the buffers still held, the chunk table, the hierarchy and kept EVLRs,
// then rewrites the header and the COPC info record.
Result<void> close_writer(CopcWriter& writer);

// Writes the header's 375-byte form at the file's position with the first EVLR at `evlr_start`.
Result<void> write_header_with_evlrs(las::RawHeader raw, uint64_t evlr_start,
                                     las::OutputFile& file);

}  // namespace copc
