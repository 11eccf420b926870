/*
 * Checks the text that CopcError values render to. A table pairs errors with their exact strings
 * and runs each one through both to_string and format_copc_error, and the two must agree. Two
 * further tests check the following: only the not-in-bounds point error carries a recognisable
 * bounds marker, and errors wrapped from the las layer keep their layer as their kind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <sstream>

#include "copc/error.hpp"

namespace {

using copc::CopcError;
using copc::CopcErrorKind;

// The table pins down number formatting. A resolution of 0 prints as 0, while whole bounds values
// print as 1.0, small ones as 1e-5, and non-finite ones as NaN and inf.
TEST(CopcErrorText, EveryKind) {
  const double inf = std::numeric_limits<double>::infinity();
  // This is the format used in the attribute-mismatch case. Its rendered text shows is_compressed
  // as false, which is how from_number(6) returns it.
  auto mismatch = las::Format::from_number(6).value();
  struct Case {
    CopcError error;
    std::string text;
  };
  const Case cases[] = {
      {CopcError::simple(CopcErrorKind::WriterClosed), "This writer has already been closed"},
      {CopcError::simple(CopcErrorKind::NoPointsAdded), "There are no points added to this file"},
      {CopcError::las("invalid point format: point format 0"),
       "invalid point format: point format 0"},
      {CopcError::laz("IoError: failed to fill whole buffer"),
       "IoError: failed to fill whole buffer"},
      {CopcError::invalid_resolution(0), "The requested error is not possible: 0"},
      {CopcError::invalid_resolution(-2.5), "The requested error is not possible: -2.5"},
      {CopcError::invalid_resolution(std::nan("")), "The requested error is not possible: NaN"},
      {CopcError::invalid_resolution(inf), "The requested error is not possible: inf"},
      {CopcError::unexpected_eof(), "failed to fill whole buffer"},
      {CopcError::io_errno(ENOENT), "No such file or directory (os error 2)"},
      {CopcError::simple(CopcErrorKind::CopcInfoVlrMissing),
       "The source to be read does not contain a COPC info vlr"},
      {CopcError::simple(CopcErrorKind::HierarchyVlrMissing),
       "The source to be read does not contain a EPT hierarchy vlr"},
      {CopcError::simple(CopcErrorKind::LaszipVlrMissing), "laszip vlr not found"},
      {CopcError::simple(CopcErrorKind::PointNotPlaced),
       "The point could not be added to any node in the octree"},
      {CopcError::bounds_not_normal({{1, 2, 3}, {4.5, 5, 6}}),
       "the bounds in the passed in header is not normal: Bounds { min: Vector { x: 1.0, y: 2.0, "
       "z: 3.0 }, max: Vector { x: 4.5, y: 5.0, z: 6.0 } }"},
      {CopcError::bounds_not_normal({{0.00001, 0, 0}, {inf, 1, 1}}),
       "the bounds in the passed in header is not normal: Bounds { min: Vector { x: 1e-5, y: 0.0, "
       "z: 0.0 }, max: Vector { x: inf, y: 1.0, z: 1.0 } }"},
      {CopcError::invalid_point({copc::PointAddErrorKind::PointNotInBounds, {}}),
       "A point in the iterator was not inside the bounds of the header"},
      {CopcError::invalid_point({copc::PointAddErrorKind::PointAttributesMismatch, mismatch}),
       "The point attributes of a point in the iterator don't match the header: Format { "
       "has_gps_time: true, has_color: false, is_extended: true, has_waveform: false, has_nir: "
       "false, extra_bytes: 0, is_compressed: false }"},
  };
  // Each error is rendered twice to show that rendering gives the same text every time. It is then
  // written to a stream, where format_copc_error must report success and produce that same text.
  for (const auto& c : cases) {
    EXPECT_EQ(copc::to_string(c.error), c.text);
    EXPECT_EQ(copc::to_string(c.error), copc::to_string(c.error));
    std::ostringstream sink;
    EXPECT_TRUE(copc::format_copc_error(c.error, sink));
    EXPECT_EQ(sink.str(), c.text);
  }
}

// The two point-error kinds can be told apart by their text alone. Only PointNotInBounds may
// contain either the phrase or the kind name.
TEST(CopcErrorText, BoundaryRejectionIsRecognisableOnlyForNotInBounds) {
  auto contains_marker = [](const std::string& t) {
    return t.find("not inside the bounds") != std::string::npos ||
           t.find("NotInBounds") != std::string::npos;
  };
  EXPECT_TRUE(contains_marker(
      copc::to_string(CopcError::invalid_point({copc::PointAddErrorKind::PointNotInBounds, {}}))));
  EXPECT_FALSE(contains_marker(copc::to_string(
      CopcError::invalid_point({copc::PointAddErrorKind::PointAttributesMismatch, {}}))));
}

// CopcError::from keeps the layer of a las-level error: io, laz and las errors map to the Io, Laz
// and Las kinds.
TEST(CopcErrorText, WrapsLasLayerKinds) {
  EXPECT_EQ(CopcError::from(las::io_error("failed to fill whole buffer")).kind, CopcErrorKind::Io);
  EXPECT_EQ(CopcError::from(las::laz_error("x")).kind, CopcErrorKind::Laz);
  EXPECT_EQ(CopcError::from(las::las_error("x")).kind, CopcErrorKind::Las);
}

}  // namespace
