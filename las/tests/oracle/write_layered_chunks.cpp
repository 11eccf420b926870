// Writes layered LAZ chunks made by our compressor, with the records they
// hold, for an independent decoder to check: <dir>/cases.tsv lists
// name, point format, record length and point count; <name>.chunk and
// <name>.records hold the chunk and the records.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "las/laz.hpp"
#include "laz_record_gen.hpp"

namespace {

// Writes the bytes as one binary file, truncating any existing one; the stream state reports a
// failed open and a failed write alike, so either gives false.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, kept apart from the 1 of a failed case.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The open of cases.tsv is not checked here; its stream state is checked only by the final
  // return.
  std::ofstream cases(dir + "/cases.tsv");
  // Each layout pairs a point format with the value put after "eb" in the case name.
  const laztest::Layout layouts[] = {{6, 0}, {6, 4}, {7, 0}, {7, 3}, {8, 0}, {8, 2}};
  struct Kind {
    const char* name;
    std::vector<uint8_t> (*make)(laztest::Layout, size_t, uint32_t);
    std::vector<size_t> counts;
  };
  // Each kind runs every layout with each of its own counts: 6 × 4 + 6 × 2 = 36 cases.
  const Kind kinds[] = {{"mixed", laztest::make_records, {1, 2, 50000, 65537}},
                        {"sparse", laztest::make_sparse_records, {3, 5000}}};
  for (const auto& kind : kinds) {
    for (const auto& l : layouts) {
      for (size_t count : kind.counts) {
        char buf[64];
        // The name "mixed_f7_eb3_n65537" takes 19 characters, well inside the buffer.
        std::snprintf(buf, sizeof buf, "%s_f%d_eb%d_n%zu", kind.name, int(l.format), int(l.extra),
                      count);
        const std::string name = buf;
        // The seed depends only on count and format, so reruns write the same records; count 50000
        // with format 8 gives 1550008.
        const auto records = kind.make(l, count, static_cast<uint32_t>(count * 31 + l.format));
        // A new compressor for each case, so no state carries from one chunk into the next.
        auto c = las::ChunkCompressor::create(laztest::items_of(l));
        if (!c) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), c.error().message.c_str());
          return 1;
        }
        std::vector<uint8_t> chunk;
        // The whole record set goes into a single chunk.
        if (auto r = (*c)->compress_chunk(records.data(), count, chunk); !r) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), r.error().message.c_str());
          return 1;
        }
        if (!write(dir + "/" + name + ".chunk", chunk) ||
            !write(dir + "/" + name + ".records", records)) {
          std::fprintf(stderr, "%s: cannot write\n", name.c_str());
          return 1;
        }
        // The row is written only after both files exist, so every listed case has its files.
        cases << name << '\t' << int(l.format) << '\t' << l.len() << '\t' << count << '\n';
      }
    }
  }
  return cases ? 0 : 1;
}
