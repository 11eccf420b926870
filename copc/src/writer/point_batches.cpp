/*
 * Fills a PointBatch from the point stream and prepares each point. Every point gets its packed
 * record; sampled points also get their cell keys with hashes and, when it exists, their direct
 * path at the sampled depth. prepared() then gives placement a PreparedPoint that points into the
 * batch's own vectors. BatchPreparer runs read and prepare on its own thread for one handed-over
 * batch at a time, and start and wait bracket that hand-over through pending_ under the mutex.
 */
#include "writer/point_batches.hpp"

#include "writer/placement_steps.hpp"

namespace copc::detail {

// The returned pointers stay valid only until the next prepare of this batch resizes or clears its
// vectors; an unpackable point is found by scanning errors_.
PreparedPoint PointBatch::prepared(size_t i) const {
  PreparedPoint p;
  p.record = records_.data() + i * record_len_;
  for (const auto& [index, error] : errors_) {
    if (index == i) {
      p.record = nullptr;
      p.error = &error;
    }
  }
  // Greedy points stop here: placement reads cells and path only for sampled ones.
  if (sampled_[i] == 0) return p;
  if (cell_levels_ > 0) {
    p.cells = cells_.data() + 2 * i * static_cast<size_t>(cell_levels_);
    p.cell_levels = cell_levels_;
  }
  if (on_path_[i] != 0) p.path = paths_.data() + 3 * i;
  return p;
}

// Point i's record starts at i * record_len_ and its keys at 2 * i * cell_levels_; with 3 levels,
// point 2's keys start at index 12.
void PointBatch::prepare(const PointPacking& packing) {
  record_len_ = packing.format.len();
  cell_levels_ = packing.cell_levels;
  records_.resize(count_ * record_len_);
  cells_.resize(2 * count_ * static_cast<size_t>(cell_levels_));
  paths_.resize(3 * count_);
  on_path_.assign(count_, 0);
  errors_.clear();
  for (size_t i = 0; i < count_; ++i) {
    const las::Point& p = points_[i];
    auto packed =
        las::encode_point(p, packing.format, packing.transforms, records_.data() + i * record_len_);
    // A failed pack is recorded but the point still gets its cells; the error surfaces only when
    // placement reaches the point.
    if (!packed) errors_.emplace_back(i, CopcError::las(packed.error().message));
    if (sampled_[i] == 0) continue;
    const PointCells cells(packing.info, p.x, p.y, p.z);
    uint64_t* keys = cells_.data() + 2 * i * static_cast<size_t>(cell_levels_);
    for (int32_t level = 0; level < cell_levels_; ++level) {
      keys[2 * level] = cells.key(level);
      keys[2 * level + 1] = CellKeySet::hash_of(keys[2 * level]);
    }
    // Reads only the tree's geometry, so it can run here while the caller's thread splits nodes.
    on_path_[i] =
        deepest_path_node(*packing.tree, Vector{p.x, p.y, p.z}, packing.max_level, &paths_[3 * i]);
  }
}

namespace {

bool attributes_match(const las::Point& p, const las::Format& f) {
  return p.gps_time.has_value() == f.has_gps_time && p.color.has_value() == f.has_color &&
         p.waveform.has_value() == f.has_waveform && p.nir.has_value() == f.has_nir &&
         p.extra_bytes.size() == f.extra_bytes;
}

}  // namespace

void BatchReader::read(PointBatch& batch) {
  batch.clear();
  // A rejected point is overwritten in the same slot by the next one, since add is not called for
  // it.
  while (!ended_ && !batch.full()) {
    las::Point& p = batch.slot();
    if (!points_.next(p)) {
      ended_ = true;
      break;
    }
    const uint64_t index = i_++;
    if (!attributes_match(p, format_)) {
      // A mismatch replaces any remembered error, while an out-of-bounds point is remembered only
      // when nothing is yet, so mismatches take precedence.
      remembered_ = CopcError::invalid_point(
          PointAddError{PointAddErrorKind::PointAttributesMismatch, format_});
      continue;
    }
    if (!root_cube_.contains(Vector{p.x, p.y, p.z})) {
      if (!remembered_) {
        remembered_ =
            CopcError::invalid_point(PointAddError{PointAddErrorKind::PointNotInBounds, {}});
      }
      continue;
    }
    // index counts rejected points too, so the first n_ points of the stream, not of the batches,
    // are the sampled ones.
    batch.add(!greedy_only_ && index < n_);
  }
}

// Joining after stop_ lets a batch already handed over finish first.
BatchPreparer::~BatchPreparer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BatchPreparer::start(PointBatch& batch) {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  {
    std::lock_guard lock(mutex_);
    pending_ = &batch;
  }
  changed_.notify_all();
}

void BatchPreparer::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_ == nullptr; });
}

void BatchPreparer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || pending_ != nullptr; });
    // When stop_ and a batch arrive together, the batch is still prepared before the thread
    // returns.
    if (pending_ == nullptr) return;  // stopped with nothing left to do
    PointBatch* batch = pending_;
    // The mutex is released for the work; pending_ stays set until it ends, which is what wait()
    // watches.
    lock.unlock();
    reader_.read(*batch);
    batch->prepare(packing_);
    lock.lock();
    pending_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace copc::detail
