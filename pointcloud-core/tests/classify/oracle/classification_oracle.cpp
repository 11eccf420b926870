// Test tool for the classification cross-check: writes a small scene (ground, a
// pole, a wire) as a COPC file with our converter, classifies it against a model
// of that pole and wire, and prints the output path and the class that each
// marker point must have.
//   classification_oracle WORK_DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "las/writer.hpp"
#include "pointcloud/classify/classification.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/crs/epsg_info.hpp"
#include "pointcloud/crs/projection.hpp"

namespace {

class Silent final : public pointcloud::ProgressReporter {
 public:
  void report_conversion(pointcloud::ConversionProgress) override {}
  void report_classification(pointcloud::ClassificationProgress) override {}
  bool is_cancelled() override { return false; }
};

constexpr double kX = 500010, kY = 5500010;

int fail(const std::string& what) {
  std::printf("error %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::vector<kelvora::Vector> pts;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) pts.push_back({kX - 10 + i * 0.5, kY - 10 + j * 0.5, 100});
  }
  for (int k = 1; k <= 100; ++k) pts.push_back({kX + 0.03, kY - 0.02, 100 + k * 0.1});
  for (int k = 3; k <= 100; ++k) pts.push_back({kX + k * 0.1, kY + 0.05, 110});

  las::Header h;
  h.version = {1, 4};
  h.point_format = *las::Format::from_number(6);
  h.transforms = {{0.001, kX - 10}, {0.001, kY - 10}, {0.001, 0}};
  const std::string wkt = pointcloud::crs::epsg_info(32633, std::nullopt)->wkt;
  h.vlrs.push_back({"LASF_Projection", 2112, "", std::vector<uint8_t>(wkt.begin(), wkt.end())});
  h.global_encoding = las::kWktBit;
  const std::string las_path = dir + "/scene.las";
  auto w = las::Writer::create(las_path, h);
  if (!w) return fail(w.error().message);
  for (size_t i = 0; i < pts.size(); ++i) {
    las::Point p;
    p.x = pts[i].x;
    p.y = pts[i].y;
    p.z = pts[i].z;
    p.return_number = p.number_of_returns = 1;
    p.classification = 2;
    p.gps_time = static_cast<double>(i);
    if (auto r = (*w)->write_point(p); !r) return fail(r.error().message);
  }
  if (auto r = (*w)->close(); !r) return fail(r.error().message);

  const std::string copc_path = dir + "/scene.copc.laz";
  auto converted =
      pointcloud::run_conversion({std::make_unique<Silent>(), las_path, copc_path, {}});
  if (!converted) return fail(converted.error());

  auto utm = pointcloud::crs::projection_for_epsg(32633, std::nullopt);
  auto wgs = pointcloud::crs::projection_for_epsg(4326, std::nullopt);
  auto to_wgs = pointcloud::crs::Transformer::create(*utm, *wgs);
  auto lonlat = [&](double x, double y, double z) {
    auto p = to_wgs->transform_file_point({x, y, z});
    return pointcloud::ModelPoint{p->x, p->y, z};
  };
  pointcloud::ClassifyRequest request;
  request.input_path = copc_path;
  request.output_path = dir + "/scene.classified.copc.laz";
  request.model.poles = {{lonlat(kX, kY, 100), lonlat(kX, kY, 111)}};
  request.model.primary_wires = {{lonlat(kX, kY, 110), lonlat(kX + 10, kY, 110)}};
  request.model.classes.poles = 15;
  request.model.classes.primary_wires = 14;
  auto classified =
      pointcloud::run_classification({std::make_unique<Silent>(), copc_path, request});
  if (!classified) return fail(classified.error());

  std::printf("output %s %zu\n", classified->c_str(), pts.size());
  // Marker points: x, y, z and the class they must carry.
  std::printf("expect %.3f %.3f %.3f 15\n", kX + 0.03, kY - 0.02, 105.0);  // pole column
  std::printf("expect %.3f %.3f %.3f 14\n", kX + 5, kY + 0.05, 110.0);     // wire
  std::printf("expect %.3f %.3f %.3f 14\n", kX + 0.03, kY - 0.02, 110.0);  // wire over pole
  std::printf("expect %.3f %.3f %.3f 2\n", kX - 10, kY - 10, 100.0);       // far ground
  std::printf("expect %.3f %.3f %.3f 2\n", kX + 5, kY, 100.0);             // ground under the wire
  return 0;
}
