#pragma once
// Writes plain LAS files and standard LAZ files (50,000-point chunks, chunk table).
// Used to make test and benchmark inputs.

#include <memory>
#include <string>

#include "las/error.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/point.hpp"

namespace las {

class Writer {
 public:
  // `header.point_format.is_compressed` selects LAZ (formats 0-3 pointwise items,
  // 6-8 layered items). Counts and bounds are taken from the written points.
  static Result<std::unique_ptr<Writer>> create(const std::string& path, Header header);
  virtual ~Writer() = default;
  virtual Result<void> write_point(const Point& p) = 0;
  // Writes the remaining chunk, chunk table, EVLRs and the final header.
  virtual Result<void> close() = 0;
};

}  // namespace las
