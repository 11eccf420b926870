#pragma once
// Reads LAS and LAZ files: the header with its records, then the points in order.

#include <cstdint>
#include <memory>

#include "las/error.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/point.hpp"

namespace las {

struct LazVlr;

class Reader {
 public:
  // Reads the header block, the VLRs, the bytes up to the point data and the EVLRs;
  // for a LAZ file also its LAZ record and chunk table, and positions at the first point.
  static Result<std::unique_ptr<Reader>> open(std::unique_ptr<Source> source);
  virtual ~Reader() = default;

  virtual const Header& header() const = 0;
  // The LAZ record of a compressed file, nullptr otherwise.
  virtual const LazVlr* laz_vlr() const = 0;

  // Reads the next point into `p`: true for a point, false at the end, or an error
  // for this point. Every call, failed or not, counts against the header's point
  // count; the end comes after that many calls.
  virtual Result<bool> read_point(Point& p) = 0;

  // The packed record of the next point (header().point_format.len() bytes, without
  // the transforms applied); same counting as read_point.
  virtual Result<bool> read_record(uint8_t* record) = 0;
};

}  // namespace las
