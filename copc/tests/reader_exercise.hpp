#pragma once
// Opens bytes as a COPC file and reads every point of a full query and of a box
// query: what the fuzz target runs and what its regression inputs replay.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "copc/reader.hpp"

namespace copc::test {

// Stops a query after this many points: hostile counts must not make a run endless.
inline constexpr int kExercisePointLimit = 200000;

inline void drain_points(CopcReader& reader, const LodSelection& lod, const BoundsSelection& box) {
  auto it = query_points(reader, lod, box);
  if (!it) return;
  las::Point p;
  for (int i = 0; i < kExercisePointLimit; ++i) {
    auto r = next_point(*it, p);
    if (!r || !*r) return;
  }
}

inline void exercise_reader(const uint8_t* data, size_t size) {
  auto reader =
      open_reader(std::make_unique<las::MemorySource>(std::vector<uint8_t>(data, data + size)));
  if (!reader) return;
  drain_points(*reader, LodSelection::all(), BoundsSelection::all());
  const CopcInfo& info = reader->copc_info();
  const Vector c{info.center_x, info.center_y, info.center_z};
  const double h = info.halfsize / 4;
  drain_points(*reader, LodSelection::by_resolution(info.spacing / 2),
               BoundsSelection::within(Bounds{{c.x - h, c.y - h, c.z - h}, {c.x, c.y, c.z}}));
}

}  // namespace copc::test
