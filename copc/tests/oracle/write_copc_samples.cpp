// Writes COPC files with our writer for the copc.js cross-check, and beside each
// a JSON record of what was written: header values, the COPC info record, every
// hierarchy entry and every point (raw coordinates and attributes).
//
// usage: copc_writer_samples OUTPUT_DIR   (prints the names of the files written)

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "copc/writer.hpp"
#include "las/io.hpp"

namespace {

// One file to write: its name, LAS point format number, extra bytes per point, point count, the
// value copied into the writer's buffer_limit, and the x-y extent.
struct Sample {
  const char* name;
  uint8_t format;
  uint16_t extra_bytes;
  size_t points;
  uint64_t buffer_limit;
  double extent;  // x-y extent; z spans a tenth of it
};

// Each sample is seeded in make_points by points * 31 + format, so multi-f8-eb3 and
// multi-f8-eb3-limit (both 50000 * 31 + 8) get the same points and differ only in buffer_limit.
const Sample kSamples[] = {
    {"small-f6", 6, 0, 300, 0, 100},        {"greedy-f7", 7, 0, 8400, 0, 100},
    {"multi-f6", 6, 0, 50000, 0, 1000},     {"multi-f7-limit", 7, 0, 50000, 600000, 1000},
    {"multi-f8-eb3", 8, 3, 50000, 0, 1000}, {"multi-f8-eb3-limit", 8, 3, 50000, 800000, 1000},
};

// The LAS extra-bytes record: one unsigned-char field per extra byte, named ebN.
las::Vlr extra_bytes_record(uint16_t n) {
  // Each extra-bytes descriptor takes 192 bytes, all zero at first, so n = 3 gives 576 bytes; only
  // the data type at byte 2 and the name from byte 4 are set.
  las::Vlr vlr{"LASF_Spec", 4, "extra bytes", std::vector<uint8_t>(192u * n, 0)};
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t* d = vlr.data.data() + 192u * i;
    d[2] = 1;  // unsigned char
    const std::string name = "eb" + std::to_string(i);
    // The name is copied without a terminator; the zero fill left after it ends the string.
    std::memcpy(d + 4, name.data(), name.size());
  }
  return vlr;
}

// Hands a prepared vector to write_points one point per call; it keeps a reference, so the vector
// must outlive the stream, as points does in main.
class ListStream final : public copc::PointStream {
 public:
  explicit ListStream(const std::vector<las::Point>& points) : points_(points) {}
  bool next(las::Point& p) override {
    // Once every point is handed out it keeps returning false, which ends the writer's input.
    if (next_ >= points_.size()) return false;
    p = points_[next_++];
    return true;
  }

 private:
  const std::vector<las::Point>& points_;
  size_t next_ = 0;
};

// Coordinates are rounded to hundredths so that they sit on the 0.01 grid set in main's
// transforms; x and y fall in [0, extent * spread] and z in [0, extent / 10].
std::vector<las::Point> make_points(const Sample& s, const las::Format& f) {
  std::mt19937_64 rng(s.points * 31 + s.format);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<las::Point> out;
  for (size_t i = 0; i < s.points; ++i) {
    las::Point p;
    // The small greedy sample crowds its points so that children fill too.
    const double spread = s.points == 8400 ? 0.3 : 1.0;
    // For greedy-f7 a spread of 0.3 keeps x and y within [0, 30] of its 100 extent.
    p.x = std::round(unit(rng) * s.extent * spread * 100) / 100;
    p.y = std::round(unit(rng) * s.extent * spread * 100) / 100;
    p.z = std::round(unit(rng) * s.extent * 0.1 * 100) / 100;
    p.intensity = static_cast<uint16_t>(rng());
    p.number_of_returns = static_cast<uint8_t>(1 + rng() % 5);
    // number_of_returns is 1 to 5 and return_number is drawn from 1 to that count, so it never
    // exceeds it.
    p.return_number = static_cast<uint8_t>(1 + rng() % p.number_of_returns);
    p.classification = static_cast<uint8_t>(rng() % 20);
    p.user_data = static_cast<uint8_t>(rng());
    p.point_source_id = static_cast<uint16_t>(rng());
    // Every point gets a GPS time in [1e5, 1.001e5]; write_json dereferences gps_time without a
    // check.
    p.gps_time = 1e5 + unit(rng) * 1e3;
    // Color, NIR and extra bytes are filled only where the format carries them, so each point
    // matches the record layout.
    if (f.has_color) {
      p.color = las::Color{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                           static_cast<uint16_t>(rng())};
    }
    if (f.has_nir) p.nir = static_cast<uint16_t>(rng());
    for (uint16_t k = 0; k < f.extra_bytes; ++k)
      p.extra_bytes.push_back(static_cast<uint8_t>(rng()));
    out.push_back(p);
  }
  return out;
}

// Runs after write_points, so the header, COPC info and entries hold their final values. Points
// appear in generation order with raw integer coordinates, e.g. x = 12.34 with scale 0.01 and
// offset 0 gives 1234; %.17g keeps every double exact.
void write_json(const std::string& path, const copc::CopcWriter& w,
                const std::vector<las::Point>& points) {
  FILE* f = std::fopen(path.c_str(), "w");
  const las::Header& h = w.header;
  const las::Transforms& t = h.transforms;
  std::fprintf(f, "{\"header\":{\"pointCount\":%" PRIu64 ",\"format\":%d,\"recordLength\":%d,",
               h.number_of_points, static_cast<int>(*h.point_format.number()),
               static_cast<int>(h.point_format.len()));
  std::fprintf(f, "\"scale\":[%.17g,%.17g,%.17g],\"offset\":[%.17g,%.17g,%.17g]},", t.x.scale,
               t.y.scale, t.z.scale, t.x.offset, t.y.offset, t.z.offset);
  const copc::CopcInfo& i = w.copc_info;
  // The cube is written as its minimum corner then its maximum corner, each center ± halfsize.
  std::fprintf(f,
               "\"info\":{\"cube\":[%.17g,%.17g,%.17g,%.17g,%.17g,%.17g],\"spacing\":%.17g,"
               "\"pageOffset\":%" PRIu64 ",\"pageLength\":%" PRIu64
               ",\"gpsTimeRange\":[%.17g,%.17g]},",
               i.center_x - i.halfsize, i.center_y - i.halfsize, i.center_z - i.halfsize,
               i.center_x + i.halfsize, i.center_y + i.halfsize, i.center_z + i.halfsize, i.spacing,
               i.root_hier_offset, i.root_hier_size, i.gpstime_minimum, i.gpstime_maximum);
  std::fprintf(f, "\"nodes\":{");
  for (size_t k = 0; k < w.entries.size(); ++k) {
    const copc::Entry& e = w.entries[k];
    std::fprintf(f, "%s\"%d-%d-%d-%d\":[%d,%" PRIu64 ",%d]", k ? "," : "", e.key.level, e.key.x,
                 e.key.y, e.key.z, e.point_count, e.offset, e.byte_size);
  }
  std::fprintf(f, "},\"points\":[");
  for (size_t k = 0; k < points.size(); ++k) {
    const las::Point& p = points[k];
    std::fprintf(f, "%s[%d,%d,%d,%d,%d,%d,%d,%d,%d,%.17g", k ? "," : "", *t.x.inverse(p.x),
                 *t.y.inverse(p.y), *t.z.inverse(p.z), p.intensity, p.return_number,
                 p.number_of_returns, p.classification, p.user_data, p.point_source_id,
                 *p.gps_time);
    // Optional fields follow in the order color, NIR, extra bytes, so the array length depends on
    // the format.
    if (p.color) std::fprintf(f, ",%d,%d,%d", p.color->red, p.color->green, p.color->blue);
    if (p.nir) std::fprintf(f, ",%d", *p.nir);
    for (uint8_t b : p.extra_bytes) std::fprintf(f, ",%d", b);
    std::fprintf(f, "]");
  }
  std::fprintf(f, "]}\n");
  std::fclose(f);
}

}  // namespace

// For each sample it builds a header, creates the file and writer, writes the points, then the
// JSON; the first failure exits with 1 and leaves earlier samples on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: copc_writer_samples OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const Sample& s : kSamples) {
    las::Header h;
    h.version = las::Version{1, 4};
    h.point_format = *las::Format::from_number(s.format);
    h.point_format.extra_bytes = s.extra_bytes;
    h.transforms = las::Transforms{{0.01, 0}, {0.01, 0}, {0.01, 0}};
    // These bounds cover the range make_points draws from; the greedy sample uses only part of it.
    h.bounds = copc::Bounds{{0, 0, 0}, {s.extent, s.extent, s.extent * 0.1}};
    if (s.extra_bytes > 0) h.vlrs.push_back(extra_bytes_record(s.extra_bytes));

    const std::string path = dir + "/" + s.name + ".copc.laz";
    auto file = las::OutputFile::create(path);
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().message.c_str());
      return 1;
    }
    auto writer = copc::create_writer(std::move(*file), h);
    if (!writer) {
      std::fprintf(stderr, "%s: %s\n", s.name, copc::to_string(writer.error()).c_str());
      return 1;
    }
    (*writer)->buffer_limit = s.buffer_limit;
    // The format is taken from the writer's header, so the points match what it writes.
    const auto points = make_points(s, (*writer)->header.point_format);
    ListStream stream(points);
    if (auto r = copc::write_points(**writer, stream, points.size()); !r) {
      std::fprintf(stderr, "%s: %s\n", s.name, copc::to_string(r.error()).c_str());
      return 1;
    }
    // The name is printed only once both the COPC file and its JSON exist.
    write_json(dir + "/" + s.name + ".json", **writer, points);
    std::printf("%s\n", s.name);
  }
  return 0;
}
