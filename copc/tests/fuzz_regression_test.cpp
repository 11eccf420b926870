// The fuzz target's kept inputs: small hostile files it starts from, and every
// input it once crashed on. Each must open or fail cleanly (the sanitizer build
// checks memory safety).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "reader_exercise.hpp"

namespace {

TEST(FuzzRegression, InputsReadCleanly) {
  const std::filesystem::path dir =
      std::filesystem::path(KELVORA_SOURCE_DIR) / "copc/tests/fuzz_inputs";
  int count = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().extension() != ".bin") continue;
    SCOPED_TRACE(f.path().filename().string());
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    copc::test::exercise_reader(bytes.data(), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
