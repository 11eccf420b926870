// The LAS fuzz target's kept inputs, read for their CRS: the records of a file
// are as hostile as its points, so each must end in a CRS or an error, never in
// a crash (the sanitizer build checks memory safety).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "las/io.hpp"
#include "las/reader.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace {

TEST(CrsFuzzRegression, HeadersOfTheKeptInputs) {
  const std::filesystem::path dir =
      std::filesystem::path(KELVORA_SOURCE_DIR) / "las/tests/fuzz_inputs";
  int with_crs = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().extension() != ".bin") continue;
    SCOPED_TRACE(f.path().filename().string());
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto reader = las::Reader::open(std::make_unique<las::MemorySource>(std::move(bytes)));
    if (!reader) continue;
    auto crs = pointcloud::crs::read_crs_from_header((*reader)->header());
    if (!crs) continue;
    ++with_crs;
    EXPECT_TRUE(crs->horizontal || !crs->definition.empty());
  }
  EXPECT_GE(with_crs, 5);
}

}  // namespace
