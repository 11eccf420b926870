// libFuzzer target: open_reader and queries over arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "reader_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  copc::test::exercise_reader(data, size);
  return 0;
}
