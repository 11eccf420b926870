// libFuzzer target: the LAS/LAZ reader over arbitrary bytes, and the CRS reader
// over every header that opens.

#include <cstddef>
#include <cstdint>

#include "pointcloud/crs/crs_reader.hpp"
#include "reader_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Counts that do not add up, and workers that decode differently from the
  // reader itself, are findings too.
  if (!las::test::exercise_reader(data, size)) __builtin_trap();
  auto reader = las::test::open_for_exercise(data, size, {.workers = 0, .min_points = 0});
  if (reader == nullptr) return 0;
  // Its records' counts, offsets and texts are as hostile as the points.
  auto crs = pointcloud::crs::read_crs_from_header(reader->header());
  // A CRS is named by a code or by its definition.
  if (crs && !crs->horizontal && crs->definition.empty()) __builtin_trap();
  return 0;
}
