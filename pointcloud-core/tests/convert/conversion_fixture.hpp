#pragma once
// Small LAS inputs and a recording reporter for conversion tests.

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "las/writer.hpp"
#include "pointcloud/crs/epsg_info.hpp"
#include "pointcloud/progress.hpp"

namespace convert_test {

// What a run reported, kept by the test while the run owns its reporter.
struct RunLog {
  std::vector<pointcloud::ConversionProgress> events;
  uint64_t cancel_at = 0;  // answer "cancelled" from this question on (0: never)
  uint64_t questions = 0;
};

class RecordingReporter final : public pointcloud::ProgressReporter {
 public:
  explicit RecordingReporter(std::shared_ptr<RunLog> log) : log_(std::move(log)) {}
  void report_conversion(pointcloud::ConversionProgress p) override {
    log_->events.push_back(std::move(p));
  }
  void report_classification(pointcloud::ClassificationProgress) override {}
  bool is_cancelled() override {
    return log_->cancel_at != 0 && ++log_->questions >= log_->cancel_at;
  }

 private:
  std::shared_ptr<RunLog> log_;
};

inline las::Vlr wkt_vlr(uint16_t code) {
  const std::string wkt = pointcloud::crs::epsg_info(code, std::nullopt)->wkt;
  return {"LASF_Projection", 2112, "", std::vector<uint8_t>(wkt.begin(), wkt.end())};
}

// A LAS 1.4 file of `n` format-6 points in a 100 m square at (x0, y0); `edit`
// may change each point. `compressed` writes it as LAZ.
inline std::string write_las(const std::string& name, uint64_t n, std::vector<las::Vlr> vlrs,
                             double x0 = 500000, double y0 = 5500000,
                             const std::function<void(uint64_t, las::Point&)>& edit = {},
                             uint8_t format = 6, bool compressed = false) {
  const std::string path = ::testing::TempDir() + name;
  las::Header h;
  h.version = {1, 4};
  h.point_format = *las::Format::from_number(format);
  h.point_format.is_compressed = compressed;
  h.transforms = {{0.001, x0}, {0.001, y0}, {0.001, 0}};
  h.bounds = {{x0, y0, 100}, {x0, y0, 100}};
  h.vlrs = std::move(vlrs);
  if (!h.vlrs.empty()) h.global_encoding = las::kWktBit;
  auto w = las::Writer::create(path, h);
  if (!w) {
    ADD_FAILURE() << w.error().message;
    return path;
  }
  for (uint64_t i = 0; i < n; ++i) {
    las::Point p;
    p.x = x0 + static_cast<double>((i * 7919) % 100000) / 1000.0;
    p.y = y0 + static_cast<double>((i * 104729) % 100000) / 1000.0;
    p.z = 100 + static_cast<double>(i % 3000) / 100.0;
    p.return_number = 1;
    p.number_of_returns = 1;
    p.intensity = static_cast<uint16_t>(i);
    p.classification = 2;
    if (h.point_format.has_gps_time) p.gps_time = static_cast<double>(i);
    if (h.point_format.has_color) p.color = las::Color{1, 2, 3};
    if (edit) edit(i, p);
    auto r = (*w)->write_point(p);
    EXPECT_TRUE(r) << r.error().message;
  }
  auto closed = (*w)->close();
  EXPECT_TRUE(closed) << closed.error().message;
  return path;
}

// 4996 -> "4,996", as the texts about point counts write them.
inline std::string grouped(uint64_t n) {
  const std::string d = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

}  // namespace convert_test
