#pragma once
// Batches of points on their way from the stream to the placement. Packing a
// point's record and working out its sampling-cell keys depend only on the
// point and on what the writer fixed at creation, so a thread of its own does
// them for one batch while the caller's thread places the batch before it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "copc/writer.hpp"
#include "writer/placement_steps.hpp"

namespace copc::detail {

// Cell keys are worked out ahead for the levels up to this one; deeper
// sampled levels (a run of billions of points) are worked out on demand.
inline constexpr int32_t kMaxPreparedLevel = 11;

// What preparing a point needs of the writer (all fixed at its creation).
struct PointPacking {
  las::Format format;
  las::Transforms transforms;
  CopcInfo info;
  const Octree* tree = nullptr;  // its geometry only
  int32_t max_level = 0;         // the sampled depth as placement compares it
  int32_t cell_levels = 0;       // levels whose cell keys sampled points get
};

class PointBatch {
 public:
  static constexpr size_t kPoints = 4096;

  PointBatch() : points_(kPoints), sampled_(kPoints) {}

  // Room for the next point read from the stream; `add` keeps it.
  las::Point& slot() { return points_[count_]; }
  void add(bool sampled) { sampled_[count_++] = sampled; }
  bool full() const { return count_ == kPoints; }
  size_t size() const { return count_; }
  void clear() { count_ = 0; }

  const las::Point& point(size_t i) const { return points_[i]; }
  bool sampled(size_t i) const { return sampled_[i] != 0; }
  PreparedPoint prepared(size_t i) const;

  // Packs every point's record and works out the sampled points' cell keys.
  void prepare(const PointPacking& packing);

 private:
  std::vector<las::Point> points_;
  std::vector<uint8_t> sampled_;
  size_t count_ = 0;
  size_t record_len_ = 0;
  int32_t cell_levels_ = 0;
  std::vector<uint8_t> records_;
  std::vector<uint64_t> cells_;   // per level: key, then hash
  std::vector<uint32_t> paths_;   // per sampled point: x, y, z index at the depth
  std::vector<uint8_t> on_path_;  // whether deepest_path_node found them
  std::vector<std::pair<size_t, CopcError>> errors_;  // points that could not be packed
};

// Reads the stream into batches: the points that fit the header, counted in
// stream order, and the error to report for those that do not.
class BatchReader {
 public:
  BatchReader(PointStream& points, uint64_t n, bool greedy_only, const las::Format& format,
              const Bounds& root_cube)
      : points_(points), n_(n), greedy_only_(greedy_only), format_(format), root_cube_(root_cube) {}

  // Fills the batch until it is full or the stream ends.
  void read(PointBatch& batch);
  bool ended() const { return ended_; }
  std::optional<CopcError>& remembered() { return remembered_; }

 private:
  PointStream& points_;
  uint64_t n_;
  bool greedy_only_;
  las::Format format_;
  Bounds root_cube_;
  uint64_t i_ = 0;  // points taken from the stream so far
  bool ended_ = false;
  std::optional<CopcError> remembered_;
};

// Reads and prepares one batch at a time on a thread of its own,
// started on first use. The reader is used only by that thread while a batch
// is handed over.
class BatchPreparer {
 public:
  BatchPreparer(PointPacking packing, BatchReader& reader)
      : packing_(std::move(packing)), reader_(reader) {}
  ~BatchPreparer();
  BatchPreparer(const BatchPreparer&) = delete;
  BatchPreparer& operator=(const BatchPreparer&) = delete;

  const PointPacking& packing() const { return packing_; }
  // Hands the batch over to be read and prepared until wait() returns; the
  // caller leaves it and the reader alone meanwhile.
  void start(PointBatch& batch);
  void wait();

 private:
  void run();

  PointPacking packing_;
  BatchReader& reader_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  PointBatch* pending_ = nullptr;
  bool stop_ = false;
};

}  // namespace copc::detail
