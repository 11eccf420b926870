// libFuzzer target: the LAS/LAZ reader over arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "reader_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Workers that decode differently from the reader itself are a finding too.
  if (!las::test::exercise_reader(data, size)) __builtin_trap();
  return 0;
}
