// The fuzz target's kept inputs: small files of every point format it starts
// from, and every input it once failed on. Each must read cleanly (the
// sanitizer build checks memory safety and undefined behaviour) and decode the
// same with and without the read-ahead workers.

#include <gtest/gtest.h>

#include <filesystem>

#include "reader_exercise.hpp"
#include "test_support.hpp"

namespace {

TEST(LasFuzzRegression, InputsReadCleanly) {
  const std::filesystem::path dir =
      std::filesystem::path(KELVORA_SOURCE_DIR) / "las/tests/fuzz_inputs";
  int count = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().extension() != ".bin") continue;
    SCOPED_TRACE(f.path().filename().string());
    const auto bytes = las_test::read_file(f.path().string());
    EXPECT_TRUE(las::test::exercise_reader(bytes.data(), bytes.size()));
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
