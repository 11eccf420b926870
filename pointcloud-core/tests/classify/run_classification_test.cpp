#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "../convert/conversion_fixture.hpp"
#include "classify/geometry/segment_geometry.hpp"
#include "copc/reader.hpp"
#include "pointcloud/classify/classification.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/crs/projection.hpp"

namespace {

using pointcloud::ClassificationProgress;

struct ClassLog {
  std::vector<ClassificationProgress> events;
  bool cancel = false;
};

class ClassReporter final : public pointcloud::ProgressReporter {
 public:
  explicit ClassReporter(std::shared_ptr<ClassLog> log) : log_(std::move(log)) {}
  void report_conversion(pointcloud::ConversionProgress) override {}
  void report_classification(ClassificationProgress p) override { log_->events.push_back(p); }
  bool is_cancelled() override { return log_->cancel; }

 private:
  std::shared_ptr<ClassLog> log_;
};

constexpr double kX = 500010, kY = 5500010;

// Ground every 0.5 m over 20 m x 20 m at z 100, a pole column at (kX, kY) from
// z 100 to 110, and a wire at z 110 from the pole 10 m east.
std::vector<kelvora::Vector> scene() {
  std::vector<kelvora::Vector> pts;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) pts.push_back({kX - 10 + i * 0.5, kY - 10 + j * 0.5, 100});
  }
  for (int k = 1; k <= 100; ++k) pts.push_back({kX + 0.03, kY - 0.02, 100 + k * 0.1});
  for (int k = 3; k <= 100; ++k) pts.push_back({kX + k * 0.1, kY + 0.05, 110});
  return pts;
}

// A COPC file of the points in UTM 33N (gps time = index, class 2 unless given),
// reprojected to `target` when one is given.
std::string copc_of(const std::string& name, const std::vector<kelvora::Vector>& pts,
                    std::optional<uint16_t> target, const std::vector<uint8_t>& classes = {}) {
  const std::string las =
      convert_test::write_las(name + ".las", pts.size(), {convert_test::wkt_vlr(32633)}, kX - 10,
                              kY - 10, [&](uint64_t i, las::Point& p) {
                                p.x = pts[i].x;
                                p.y = pts[i].y;
                                p.z = pts[i].z;
                                if (!classes.empty()) p.classification = classes[i];
                              });
  const std::string out = ::testing::TempDir() + name + ".copc.laz";
  pointcloud::CrsOptions crs;
  crs.target_epsg = target;
  auto log = std::make_shared<convert_test::RunLog>();
  auto r = pointcloud::run_conversion(
      {std::make_unique<convert_test::RecordingReporter>(log), las, out, crs});
  EXPECT_TRUE(r) << r.error();
  return out;
}

std::string copc_scene(const std::string& name, std::optional<uint16_t> target) {
  return copc_of(name, scene(), target);
}

pointcloud::ModelPoint lonlat(double x, double y, double z) {
  auto utm = pointcloud::crs::projection_for_epsg(32633, std::nullopt);
  auto wgs = pointcloud::crs::projection_for_epsg(4326, std::nullopt);
  auto t = pointcloud::crs::Transformer::create(*utm, *wgs);
  auto p = t->transform_file_point({x, y, z});
  return {p->x, p->y, z};
}

pointcloud::ClassifyRequest request(const std::string& in, const std::string& out) {
  pointcloud::ClassifyRequest r;
  r.input_path = in;
  r.output_path = out;
  r.model.poles = {{lonlat(kX, kY, 100), lonlat(kX, kY, 111)}};
  r.model.primary_wires = {{lonlat(kX, kY, 110), lonlat(kX + 10, kY, 110)}};
  r.model.classes.poles = 15;
  r.model.classes.primary_wires = 14;
  return r;
}

struct Outcome {
  kelvora::Expected<std::string, std::string> result;
  std::shared_ptr<ClassLog> log;
};

Outcome classify(pointcloud::ClassifyRequest req, bool cancel = false) {
  auto log = std::make_shared<ClassLog>();
  log->cancel = cancel;
  const std::string in = req.input_path;
  auto result =
      pointcloud::run_classification({std::make_unique<ClassReporter>(log), in, std::move(req)});
  return {std::move(result), log};
}

// Every point of a COPC file, in the order of its gps times (the scene's indices).
std::vector<las::Point> points_of(const std::string& path) {
  auto reader = copc::open_reader(std::move(*las::BufferedFileSource::open(path)));
  EXPECT_TRUE(reader);
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  std::vector<las::Point> out;
  las::Point p;
  while (*copc::next_point(*it, p)) out.push_back(p);
  std::sort(out.begin(), out.end(),
            [](const las::Point& a, const las::Point& b) { return a.gps_time < b.gps_time; });
  return out;
}

// The classes the model gives to the scene's points of note, in a projected file
// or in its geographic twin alike.
void expect_scene_classes(const std::string& path) {
  const auto pts = scene();
  const auto out = points_of(path);
  ASSERT_EQ(out.size(), pts.size());
  auto at = [&](double x, double y, double z) {
    for (size_t i = 0; i < pts.size(); ++i) {
      if (std::fabs(pts[i].x - x) < 1e-6 && std::fabs(pts[i].y - y) < 1e-6 &&
          std::fabs(pts[i].z - z) < 1e-6) {
        return static_cast<int>(out[i].classification);
      }
    }
    ADD_FAILURE() << "no scene point at " << x << " " << y << " " << z;
    return -1;
  };
  EXPECT_EQ(at(kX + 0.03, kY - 0.02, 105), 15);  // pole column
  EXPECT_EQ(at(kX + 5, kY + 0.05, 110), 14);     // wire
  EXPECT_EQ(at(kX + 0.03, kY - 0.02, 110), 14);  // the wire wins over the pole
  EXPECT_EQ(at(kX, kY, 100), 15);                // ground at the pole's foot
  EXPECT_EQ(at(kX + 0.5, kY, 100), 2);           // ground half a metre from the foot
  EXPECT_EQ(at(kX - 10, kY - 10, 100), 2);       // ground far away keeps its class
  EXPECT_EQ(at(kX + 5, kY, 100), 2);             // ground under the wire
}

TEST(RunClassification, PolesAndWiresInAProjectedFile) {
  const std::string in = copc_scene("cls_utm", std::nullopt);
  const std::string out = ::testing::TempDir() + "cls_utm_out.copc.laz";
  auto [result, log] = classify(request(in, out));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, out);

  std::vector<std::string> messages;
  for (const auto& e : log->events) messages.push_back(e.message.value_or(""));
  const std::vector<std::string> want_start = {
      "Opening input file...", "Setting up coordinate projection...",
      "Transforming feature coordinates...", "Phase 1: Classifying poles..."};
  ASSERT_GE(messages.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 4), want_start);
  EXPECT_EQ(messages.back(), "Classification complete");
  EXPECT_EQ(log->events.back().status, "done");

  expect_scene_classes(out);
}

TEST(RunClassification, ClassTwelveIsStoredAsZeroAndCancelsAreSeen) {
  const std::string in = copc_scene("cls_twelve", std::nullopt);
  auto req = request(in, ::testing::TempDir() + "cls_twelve_out.copc.laz");
  req.model.classes.poles = 12;
  auto [result, log] = classify(req);
  ASSERT_TRUE(result) << result.error();
  const auto pts = scene();
  const auto out = points_of(*result);
  const size_t column_at_105 = 1600 + 49;  // after the ground, the column's 50th point
  ASSERT_NEAR(pts[column_at_105].z, 105, 1e-9);
  EXPECT_EQ(out[column_at_105].classification, 0);

  auto cancelled = classify(request(in, ::testing::TempDir() + "cls_cancel.copc.laz"), true);
  EXPECT_EQ(cancelled.result.error(), "Classification cancelled");
  EXPECT_EQ(cancelled.log->events.back().message, "Transforming feature coordinates...");
}

TEST(RunClassification, GeographicFileMeetsTheModelInDegrees) {
  // The twin in longitude and latitude: the model meets its points in degrees,
  // and every length is still metres.
  const std::string in = copc_scene("cls_geo", 4326);
  const std::string out = ::testing::TempDir() + "cls_geo_out.copc.laz";
  auto [result, log] = classify(request(in, out));
  ASSERT_TRUE(result) << result.error();
  expect_scene_classes(out);
  // Only the classes change: the degrees and their scales stay as they were.
  const auto before = points_of(in), after = points_of(out);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(before[i].x, after[i].x);
    ASSERT_EQ(before[i].y, after[i].y);
    ASSERT_EQ(before[i].z, after[i].z);
  }
  auto header = [](const std::string& path) {
    return copc::open_reader(std::move(*las::BufferedFileSource::open(path)))->header();
  };
  EXPECT_EQ(header(in).transforms.x.scale, 0.0000001);
  EXPECT_EQ(header(out).transforms.x.scale, 0.0000001);
  EXPECT_EQ(header(out).transforms.y.offset, header(in).transforms.y.offset);
}

// A survey whose x extent makes centre + half extent round below its east
// edge, classified with an empty model: every point comes back, unchanged.
TEST(RunClassification, PointsOnTheEdgesOfTheCloudAreKept) {
  std::vector<kelvora::Vector> pts;
  for (int i = 0; i < 1065; ++i) {
    const double x = i % 213 == 0 ? 19.93 : static_cast<double>((i * 7919) % 19930) / 1000;
    pts.push_back({kX - 10 + x, kY - 10 + static_cast<double>((i * 104729) % 5001) / 1000,
                   100 + static_cast<double>(i % 50) / 10});
  }
  const std::string in = copc_of("cls_edge", pts, std::nullopt);
  const copc::Bounds box =
      copc::open_reader(std::move(*las::BufferedFileSource::open(in)))->header().bounds;
  const double center = (box.max.x + box.min.x) * 0.5;
  ASSERT_LT(center + (center - box.min.x), box.max.x);  // rounds inside the edge

  pointcloud::ClassifyRequest empty;
  empty.input_path = in;
  empty.output_path = ::testing::TempDir() + "cls_edge_out.copc.laz";
  auto [result, log] = classify(empty);
  ASSERT_TRUE(result) << result.error();
  for (const auto& e : log->events) {
    EXPECT_EQ(e.message.value_or("").find("Warning"), std::string::npos) << *e.message;
  }
  const auto before = points_of(in), after = points_of(*result);
  ASSERT_EQ(after.size(), pts.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].x, before[i].x) << i;
    EXPECT_EQ(after[i].y, before[i].y) << i;
    EXPECT_EQ(after[i].z, before[i].z) << i;
  }
}

TEST(RunClassification, EarlyFailures) {
  const std::string plain = convert_test::write_las("cls_plain.las", 10, {});
  auto not_copc = classify(request(plain, ::testing::TempDir() + "cls_plain_out.copc.laz"));
  EXPECT_EQ(not_copc.result.error(),
            "Failed to open COPC file: The source to be read does not contain a COPC info vlr");

  const std::string no_crs_las = convert_test::write_las("cls_nocrs.las", 20, {});
  const std::string no_crs = ::testing::TempDir() + "cls_nocrs.copc.laz";
  auto log = std::make_shared<convert_test::RunLog>();
  ASSERT_TRUE(pointcloud::run_conversion(
      {std::make_unique<convert_test::RecordingReporter>(log), no_crs_las, no_crs, {}}));
  auto missing_crs = classify(request(no_crs, ::testing::TempDir() + "cls_nocrs_out.copc.laz"));
  EXPECT_EQ(missing_crs.result.error(), "Failed to parse CRS from file: NoCrs");
  EXPECT_EQ(missing_crs.log->events.size(), 2u);

  auto same = classify(request(no_crs, no_crs));
  ASSERT_FALSE(same.result);
  EXPECT_TRUE(same.log->events.empty());
}

// An input that cannot give every point its header counts ends the run with an
// error: a header that counts more points than the hierarchy holds, or a chunk
// that cannot be decoded. No point is left out without a word.
TEST(RunClassification, PointsTheInputCannotGiveEndTheRun) {
  const std::string in = copc_scene("cls_integrity", std::nullopt);
  std::ifstream file(in, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  auto reader = copc::open_reader(std::move(*las::BufferedFileSource::open(in)));
  ASSERT_TRUE(reader);
  const uint64_t count = reader->header().number_of_points;
  copc::Entry biggest;
  for (const auto& [key, entry] : reader->hierarchy()) {
    if (entry.point_count > biggest.point_count) biggest = entry;
  }
  ASSERT_GT(biggest.point_count, 0);

  auto write = [](const std::string& name, const std::vector<uint8_t>& b) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  };
  std::vector<uint8_t> forged = bytes;
  const uint64_t more = count + 500;
  std::memcpy(forged.data() + 247, &more, 8);  // the 64-bit point count of the header
  std::vector<uint8_t> damaged = bytes;
  std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(biggest.offset),
              static_cast<size_t>(biggest.byte_size), uint8_t{0xFF});

  ASSERT_TRUE(count >= 1000 && more < 1000000);
  const struct {
    const char* name;
    std::string path;
    std::string error_start;
  } cases[] = {
      {"forged count", write("cls_forged.copc.laz", forged),
       "Input file is truncated or damaged: " + convert_test::grouped(count) + " of " +
           convert_test::grouped(more) +
           " points could be read (its hierarchy holds fewer points than its header)"},
      // Without poles nothing is read before the stream, which meets the damage.
      {"damaged chunk", write("cls_damaged.copc.laz", damaged), "Failed to read point: "},
  };
  // An earlier output, alone in a folder of its own, outlasts the failed runs.
  std::string folder = ::testing::TempDir() + "cls_integrity_XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string out = folder + "/out.copc.laz";
  std::ofstream(out) << "earlier";
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = request(c.path, out);
    req.model.poles.clear();
    auto [result, log] = classify(std::move(req));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
    for (const auto& e : log->events) EXPECT_NE(e.status, "done");
    EXPECT_EQ(listing(), std::set<std::string>{"out.copc.laz"});
    std::ifstream kept(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
  }
  // A run that succeeds replaces it and leaves nothing else.
  auto done = classify(request(in, out)).result;
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(listing(), std::set<std::string>{"out.copc.laz"});
  EXPECT_EQ(points_of(out).size(), count);
}

// A line of three poles (the last one leaning), each kind of wire with points
// scattered around it up to 0.45 m away, a crossarm on every pole, a guy wire down
// to the ground, a tree beside the middle pole, and ground jittered about a 0.25 m
// grid. Wire points keep 0.8 m from the pole axes and pole points lie on rings
// whose pair distances stay clear of the clustering radius, so that only a
// point's own distances to the region borders decide its class.
struct TwinScene {
  std::vector<kelvora::Vector> points;  // UTM, on the millimetre grid of the files
  std::vector<uint8_t> classes;         // as read
  std::array<std::array<kelvora::Vector, 2>, 3> poles;
  struct Wire {
    kelvora::Vector a, b;
    double half_width;
  };
  std::vector<Wire> wires;
  pointcloud::ClassificationModel model;  // longitude and latitude, as a request has it
};

TwinScene twin_scene() {
  TwinScene s;
  uint64_t state = 42;
  auto rnd = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  auto add = [&](kelvora::Vector p, uint8_t cls) {
    for (double* v : {&p.x, &p.y, &p.z}) *v = std::round(*v * 1000) / 1000;
    s.points.push_back(p);
    s.classes.push_back(cls);
  };
  s.poles = {{{{{kX, kY, 100}, {kX, kY, 111}}},
              {{{kX + 15, kY, 100}, {kX + 15, kY, 111}}},
              {{{kX + 30, kY, 100}, {kX + 30.25, kY + 0.15, 111}}}}};
  auto axis_at = [&](int k, double z) {
    const auto& [f, t] = s.poles[k];
    const double u = (z - f.z) / (t.z - f.z);
    return kelvora::Vector{f.x + u * (t.x - f.x), f.y + u * (t.y - f.y), z};
  };
  auto lonlat_of = [](const kelvora::Vector& p) { return lonlat(p.x, p.y, p.z); };

  for (int k = 0; k < 3; ++k) {
    for (int n = 0; n < 138; ++n) {  // rings of four at 0.12 m, every 0.08 m, turning 45°
      const kelvora::Vector c = axis_at(k, 100.02 + 0.08 * n);
      for (int j = 0; j < 4; ++j) {
        const double a = (j + 0.5 * n) * M_PI / 2;
        add({c.x + 0.12 * std::cos(a), c.y + 0.12 * std::sin(a), c.z}, 1);
      }
    }
    s.model.poles.push_back({lonlat_of(s.poles[k][0]), lonlat_of(s.poles[k][1])});
  }
  for (const double zc : {103.0, 106.0}) {  // the tree: 0.35 m to 0.45 m from the axis
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        for (int l = -1; l <= 1; ++l) add({kX + 15.4 + 0.05 * i, kY + 0.05 * j, zc + 0.05 * l}, 1);
      }
    }
  }

  auto wire = [&](pointcloud::GeometryList& list, std::vector<kelvora::Vector> line, double c,
                  double step) {
    pointcloud::Polyline model_line;
    for (const auto& v : line) model_line.push_back(lonlat_of(v));
    list.push_back(model_line);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const kelvora::Vector a = line[i], b = line[i + 1];
      s.wires.push_back({a, b, c});
      const kelvora::Vector d{b.x - a.x, b.y - a.y, b.z - a.z};
      const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const kelvora::Vector e{d.x / len, d.y / len, d.z / len};
      // Two unit vectors across the wire.
      const double h = std::hypot(e.x, e.y);
      const kelvora::Vector u =
          h > 1e-9 ? kelvora::Vector{-e.y / h, e.x / h, 0} : kelvora::Vector{1, 0, 0};
      const kelvora::Vector w{e.y * u.z - e.z * u.y, e.z * u.x - e.x * u.z, e.x * u.y - e.y * u.x};
      for (double t = 0; t <= len; t += step) {
        const double m = 0.45 * rnd(), angle = 2 * M_PI * rnd();
        const double cu = m * std::cos(angle), cw = m * std::sin(angle);
        const kelvora::Vector p{a.x + e.x * t + u.x * cu + w.x * cw,
                                a.y + e.y * t + u.y * cu + w.y * cw,
                                a.z + e.z * t + u.z * cu + w.z * cw};
        bool clear = p.z >= 100;
        for (int k = 0; k < 3; ++k) {
          const kelvora::Vector c = axis_at(k, p.z);
          clear = clear && std::hypot(p.x - c.x, p.y - c.y) >= 0.8;
        }
        if (clear) add(p, 1);
      }
    }
  };
  auto along_poles = [&](double z) {
    return std::vector<kelvora::Vector>{axis_at(0, z), axis_at(1, z), axis_at(2, z)};
  };
  for (int k = 0; k < 3; ++k) {
    const kelvora::Vector c = axis_at(k, 110.8);
    wire(s.model.crossarms, {{c.x, c.y - 1.2, c.z}, {c.x, c.y + 1.2, c.z}}, 0.3, 0.02);
  }
  wire(s.model.primary_wires, along_poles(110.5), 0.3, 0.05);
  wire(s.model.secondary_wires, along_poles(109.5), 0.3, 0.05);
  wire(s.model.telecom_wires, along_poles(107), 0.3, 0.05);
  wire(s.model.underbuilt_wires, along_poles(108.5), 0.3, 0.05);
  wire(s.model.guy_wires, {axis_at(0, 110), {kX - 4, kY, 100}}, 0.2, 0.02);
  wire(s.model.service_wires, {axis_at(2, 108), {kX + 33, kY + 8, 104}}, 0.3, 0.02);

  for (int i = 0; i <= 160; ++i) {
    for (int j = 0; j <= 56; ++j) {
      add({kX - 5 + 0.25 * i + 0.2 * (rnd() - 0.5), kY - 6 + 0.25 * j + 0.2 * (rnd() - 0.5), 100},
          2);
    }
  }
  s.model.classes = {20, 21, 22, 23, 24, 25, 26, 27};
  return s;
}

// Distance of (x, y) to the outline of the rectangle.
double outline_distance(const pointcloud::Corners& c, double x, double y) {
  double best = INFINITY;
  for (int k = 0; k < 4; ++k) {
    const kelvora::Vector& a = c[k];
    const kelvora::Vector& b = c[(k + 1) % 4];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
  }
  return best;
}

double segment_distance(const kelvora::Vector& q, const kelvora::Vector& a,
                        const kelvora::Vector& b) {
  const kelvora::Vector d{b.x - a.x, b.y - a.y, b.z - a.z};
  return std::sqrt(
      pointcloud::segment_distance_squared(q, a, d, d.x * d.x + d.y * d.y + d.z * d.z));
}

// The points within `tol` of a border of the classification's regions, measured
// in the projected scene: a wire's or a pole's distance, a pole's search region,
// its cut height, and (for a whole pole) a pair of points at the clustering radius.
std::vector<bool> near_a_border(const TwinScene& s, double tol) {
  const double r = 0.2, b = 0.5, eps = 0.2, h = 1.0;
  const auto& q = s.points;
  std::vector<bool> border(q.size(), false);
  for (const auto& w : s.wires) {
    for (size_t i = 0; i < q.size(); ++i) {
      if (std::fabs(segment_distance(q[i], w.a, w.b) - w.half_width) < tol) border[i] = true;
    }
  }
  for (const auto& [p0, p1] : s.poles) {
    const auto search = pointcloud::buffer_rectangle(p0, p1, b);
    const kelvora::Bounds box{
        {std::min(p0.x, p1.x) - b, std::min(p0.y, p1.y) - b, std::min(p0.z, p1.z) - b},
        {std::max(p0.x, p1.x) + b, std::max(p0.y, p1.y) + b, std::max(p0.z, p1.z) + b}};
    const kelvora::Bounds wider{{box.min.x - tol, box.min.y - tol, box.min.z - tol},
                                {box.max.x + tol, box.max.y + tol, box.max.z + tol}};
    std::vector<size_t> candidates;
    double zmin = INFINITY;
    for (size_t i = 0; i < q.size(); ++i) {
      const double outline = outline_distance(search, q[i].x, q[i].y);
      const bool in_rect = pointcloud::inside_rectangle(search, q[i].x, q[i].y);
      if (!wider.contains(q[i]) || !(in_rect || outline < tol)) continue;
      const double face = std::min({q[i].x - box.min.x, box.max.x - q[i].x, q[i].y - box.min.y,
                                    box.max.y - q[i].y, q[i].z - box.min.z, box.max.z - q[i].z});
      if (outline < tol || std::fabs(face) < tol) border[i] = true;
      if (std::fabs(segment_distance(q[i], p0, p1) - r) < tol) border[i] = true;
      candidates.push_back(i);
      zmin = std::min(zmin, q[i].z);
    }
    std::vector<size_t> upper;
    for (size_t i : candidates) {
      if (std::fabs(q[i].z - (zmin + h)) < tol) border[i] = true;
      if (q[i].z >= zmin + h - tol) upper.push_back(i);
    }
    bool pair_at_eps = false;
    for (size_t i : upper) {
      for (size_t j : upper) {
        const double d = std::hypot(q[i].x - q[j].x, q[i].y - q[j].y, q[i].z - q[j].z);
        pair_at_eps = pair_at_eps || std::fabs(d - eps) < tol;
      }
    }
    if (pair_at_eps) {
      for (size_t i : candidates) border[i] = true;
    }
  }
  return border;
}

TEST(RunClassification, GeographicTwinClassifiesLikeTheProjectedScene) {
  const TwinScene s = twin_scene();
  const std::string utm = copc_of("twin_utm", s.points, std::nullopt, s.classes);
  const std::string geo = copc_of("twin_geo", s.points, 4326, s.classes);
  auto run = [&](const std::string& in, const std::string& name) {
    pointcloud::ClassifyRequest req;
    req.input_path = in;
    req.output_path = ::testing::TempDir() + name;
    req.model = s.model;
    auto [result, log] = classify(req);
    EXPECT_TRUE(result) << result.error();
    return points_of(req.output_path);
  };
  const auto projected = run(utm, "twin_utm_out.copc.laz");
  const auto geographic = run(geo, "twin_geo_out.copc.laz");
  ASSERT_EQ(projected.size(), s.points.size());
  ASSERT_EQ(geographic.size(), s.points.size());

  // The twin's points sit on a grid of 1e-7 degrees: how far that moved them.
  auto wgs = pointcloud::crs::projection_for_epsg(4326, std::nullopt);
  auto utm33 = pointcloud::crs::projection_for_epsg(32633, std::nullopt);
  auto back = pointcloud::crs::Transformer::create(*wgs, *utm33);
  double moved = 0;
  for (size_t i = 0; i < s.points.size(); ++i) {
    const auto& g = geographic[i];
    const auto p = back->transform_file_point({g.x, g.y, g.z});
    const auto& o = s.points[i];
    moved = std::max(moved, std::hypot(p->x - o.x, p->y - o.y, p->z - o.z));
  }
  const double tol = moved + 0.001;  // and a millimetre for the UTM scale and rounding
  ASSERT_LT(tol, 0.01);

  const auto border = near_a_border(s, tol);
  size_t checked = 0;
  std::set<int> codes;
  for (size_t i = 0; i < s.points.size(); ++i) {
    if (border[i]) continue;
    ++checked;
    codes.insert(projected[i].classification);
    EXPECT_EQ(geographic[i].classification, projected[i].classification)
        << "point " << i << " at " << s.points[i].x - kX << " " << s.points[i].y - kY << " "
        << s.points[i].z;
  }
  EXPECT_GT(checked, s.points.size() * 97 / 100);
  EXPECT_EQ(codes, (std::set<int>{1, 2, 20, 21, 22, 23, 24, 25, 26, 27}));
}

}  // namespace
