// libFuzzer target: the LAS/LAZ reader over arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "reader_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Counts that do not add up, and workers that decode differently from the
  // reader itself, are findings too.
  if (!las::test::exercise_reader(data, size)) __builtin_trap();
  return 0;
}
