// Developer tool: writes the autzen benchmark points as one 50,000-point
// layered chunk per format, for decoding by another LAZ implementation.
// laz_autzen_chunks AUTZEN.las OUTPUT_DIR  ->  OUTPUT_DIR/format6.chunk, format7.chunk

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../laz_autzen_points.hpp"
#include "las/laz.hpp"

// Failure on format 7 leaves format6.chunk already written; an output directory that does not
// exist makes the stream fail and the tool return 1 without a message.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: laz_autzen_chunks AUTZEN.las OUTPUT_DIR\n", stderr);
    return 2;
  }
  for (int format : {6, 7}) {
    const auto records = laz_bench::autzen_records(argv[1], format);
    // Bytes per record: 30 for point format 6, 36 for format 7 (6 plus three 16-bit colour
    // fields).
    const size_t len = format == 6 ? 30 : 36;
    // Fewer bytes than kMaxChunkPoints whole records is treated as an unreadable input.
    if (records.size() < laz_bench::kMaxChunkPoints * len) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    auto f = las::Format::from_number(static_cast<uint8_t>(format));
    // The compressor uses the LAZ item list a COPC file would carry for this format.
    auto compressor = las::ChunkCompressor::create(las::LazVlr::for_copc(*f)->items);
    std::vector<uint8_t> chunk;
    if (!compressor ||
        !(*compressor)->compress_chunk(records.data(), laz_bench::kMaxChunkPoints, chunk)) {
      std::fputs("compression failed\n", stderr);
      return 1;
    }
    std::ofstream out(std::string(argv[2]) + "/format" + std::to_string(format) + ".chunk",
                      std::ios::binary);
    out.write(reinterpret_cast<const char*>(chunk.data()),
              static_cast<std::streamsize>(chunk.size()));
    if (!out) return 1;
  }
  return 0;
}
