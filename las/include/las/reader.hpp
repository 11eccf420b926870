#pragma once
// Reads LAS and LAZ files: the header with its records, then the points in order.

#include <cstdint>
#include <memory>
#include <string>

#include "las/error.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/point.hpp"

namespace las {

struct LazVlr;

// How many of the header's points a file's point data holds, known once the
// file is open, without decoding a point.
struct PointDataExtent {
  uint64_t readable = 0;  // at most the header's point count
  std::string shortfall;  // why it holds fewer; empty when it holds them all
};

// What reads could not give so far: points of the header's count passed over,
// and the reason of the first failed read.
struct ReadLoss {
  uint64_t points = 0;
  std::string first_reason;
};

class Reader {
 public:
  // Reads the header block, the VLRs, the bytes up to the point data and the EVLRs;
  // for a LAZ file also its LAZ record and chunk table, and positions at the first point.
  // A file short of its points opens; point_data_extent() tells what it holds.
  static Result<std::unique_ptr<Reader>> open(std::unique_ptr<Source> source);
  virtual ~Reader() = default;

  virtual const Header& header() const = 0;
  // The LAZ record of a compressed file, nullptr otherwise.
  virtual const LazVlr* laz_vlr() const = 0;

  // For a plain file what its size leaves room for; for a LAZ file what its
  // chunk table lists (nothing when the table is missing or unreadable).
  virtual const PointDataExtent& point_data_extent() const = 0;
  virtual const ReadLoss& read_loss() const = 0;

  // Reads the next point into `p`: true for a point, false at the end, or an
  // error. A failed read passes over one point or more (a record, the rest of a
  // damaged chunk, or once, every point past the extent's readable ones) and
  // read_loss() counts them; the end comes once each point of the header's
  // count was read or passed over.
  virtual Result<bool> read_point(Point& p) = 0;

  // The packed record of the next point (header().point_format.len() bytes, without
  // the transforms applied); same counting as read_point.
  virtual Result<bool> read_record(uint8_t* record) = 0;
};

}  // namespace las
