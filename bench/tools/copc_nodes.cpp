// Developer tool for the benchmark scripts: prints the node sizes of a COPC
// file's hierarchy, without reading its points: one summary line
//   copc_nodes: points=N nodes=K root=R largest=M largest_level=L
// then one line per level: "level L nodes=K points=N largest=M".
// copc_nodes FILE.copc.laz

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "copc/reader.hpp"

namespace {

struct Level {
  uint64_t nodes = 0;
  uint64_t points = 0;
  int64_t largest = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: copc_nodes FILE.copc.laz\n", stderr);
    return 2;
  }
  auto source = las::BufferedFileSource::open(argv[1]);
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message.c_str());
    return 1;
  }
  auto reader = copc::open_reader(std::move(*source));
  if (!reader) {
    std::fprintf(stderr, "%s\n", copc::to_string(reader.error()).c_str());
    return 1;
  }
  std::map<int32_t, Level> levels;
  uint64_t points = 0, nodes = 0;
  int64_t root = 0, largest = 0;
  int32_t largest_level = 0;
  for (const auto& [key, e] : reader->hierarchy()) {
    if (e.point_count < 0) continue;  // a page pointer
    Level& l = levels[key.level];
    l.nodes += 1;
    l.points += static_cast<uint64_t>(e.point_count);
    l.largest = std::max<int64_t>(l.largest, e.point_count);
    points += static_cast<uint64_t>(e.point_count);
    nodes += 1;
    if (key.level == 0) root = e.point_count;
    if (e.point_count > largest) {
      largest = e.point_count;
      largest_level = key.level;
    }
  }
  std::printf("copc_nodes: points=%" PRIu64 " nodes=%" PRIu64 " root=%" PRId64 " largest=%" PRId64
              " largest_level=%d\n",
              points, nodes, root, largest, largest_level);
  for (const auto& [level, l] : levels) {
    std::printf("level %d nodes=%" PRIu64 " points=%" PRIu64 " largest=%" PRId64 "\n", level,
                l.nodes, l.points, l.largest);
  }
  return 0;
}
