#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "../convert/conversion_fixture.hpp"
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

std::string copc_scene(const std::string& name, std::optional<uint16_t> target) {
  const auto pts = scene();
  const std::string las =
      convert_test::write_las(name + ".las", pts.size(), {convert_test::wkt_vlr(32633)}, kX - 10,
                              kY - 10, [&](uint64_t i, las::Point& p) {
                                p.x = pts[i].x;
                                p.y = pts[i].y;
                                p.z = pts[i].z;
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

// Classification of every point of a COPC file, keyed by rounded position.
std::map<std::tuple<long, long, long>, int> classes_of(const std::string& path,
                                                       double to_metres_x = 1) {
  auto reader = copc::open_reader(std::move(*las::BufferedFileSource::open(path)));
  EXPECT_TRUE(reader);
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  std::map<std::tuple<long, long, long>, int> out;
  las::Point p;
  while (*copc::next_point(*it, p)) {
    out[{std::lround(p.x * to_metres_x * 100), std::lround(p.y * 100), std::lround(p.z * 100)}] =
        p.classification;
  }
  return out;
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

  auto classes = classes_of(out);
  EXPECT_EQ(classes.size(), scene().size());
  auto at = [&](double x, double y, double z) {
    return classes.at({std::lround(x * 100), std::lround(y * 100), std::lround(z * 100)});
  };
  EXPECT_EQ(at(kX + 0.03, kY - 0.02, 105), 15);  // pole column
  EXPECT_EQ(at(kX + 5, kY + 0.05, 110), 14);     // wire
  EXPECT_EQ(at(kX + 0.03, kY - 0.02, 110), 14);  // the wire wins over the pole
  EXPECT_EQ(at(kX - 10, kY - 10, 100), 2);       // ground far away keeps its class
  EXPECT_EQ(at(kX + 5, kY, 100), 2);             // ground under the wire
}

TEST(RunClassification, ClassTwelveIsStoredAsZeroAndCancelsAreSeen) {
  const std::string in = copc_scene("cls_twelve", std::nullopt);
  auto req = request(in, ::testing::TempDir() + "cls_twelve_out.copc.laz");
  req.model.classes.poles = 12;
  auto [result, log] = classify(req);
  ASSERT_TRUE(result) << result.error();
  auto classes = classes_of(*result);
  EXPECT_EQ(classes.at({std::lround(kX * 100 + 3), std::lround(kY * 100 - 2), 10500}), 0);

  auto cancelled = classify(request(in, ::testing::TempDir() + "cls_cancel.copc.laz"), true);
  EXPECT_EQ(cancelled.result.error(), "Classification cancelled");
  EXPECT_EQ(cancelled.log->events.back().message, "Transforming feature coordinates...");
}

TEST(RunClassification, GeographicFileMeetsTheModelInDegrees) {
  const std::string in = copc_scene("cls_geo", 4326);
  const std::string out = ::testing::TempDir() + "cls_geo_out.copc.laz";
  auto [result, log] = classify(request(in, out));
  ASSERT_TRUE(result) << result.error();
  // Degrees in the file: the pole column and the wire are found.
  auto reader = copc::open_reader(std::move(*las::BufferedFileSource::open(out)));
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  las::Point p;
  int pole = 0, wire = 0;
  while (*copc::next_point(*it, p)) {
    if (p.classification == 15) ++pole;
    if (p.classification == 14) ++wire;
  }
  EXPECT_GT(pole, 50);
  EXPECT_GT(wire, 50);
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
  auto thousands = [](uint64_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%03d", static_cast<int>(n / 1000),
                  static_cast<int>(n % 1000));
    return std::string(text);
  };
  const struct {
    const char* name;
    std::string path;
    std::string error_start;
  } cases[] = {
      {"forged count", write("cls_forged.copc.laz", forged),
       "Input file is truncated or damaged: " + thousands(count) + " of " + thousands(more) +
           " points could be read (its hierarchy holds fewer points than its header)"},
      // Without poles nothing is read before the stream, which meets the damage.
      {"damaged chunk", write("cls_damaged.copc.laz", damaged), "Failed to read point: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = request(c.path, ::testing::TempDir() + "cls_integrity_out.laz");
    req.model.poles.clear();
    auto [result, log] = classify(std::move(req));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
    for (const auto& e : log->events) EXPECT_NE(e.status, "done");
  }
}

}  // namespace
