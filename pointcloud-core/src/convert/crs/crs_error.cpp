/*
 * Builds the texts of CRS errors. message() gives a readable sentence for each kind.
 * debug_crs_error and debug_text write a structured form: the kind's name, followed, for kinds
 * that carry data, by that data in parentheses. GeoTIFF values are rendered by variant
 * alternative, with strings quoted and escaped through append_quoted. Each of the three named
 * constructors starts from of() and fills in the one field its kind uses, which is the field the
 * texts read.
 */
#include <cstdio>
#include <utility>

#include "kelvora/float_text.hpp"
#include "kelvora/io_error.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {
namespace {

void append_hex_escape(std::string& out, unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", code);
  out += buf;
}

// Quoted text with quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Common escapes get their short forms, and every other byte falls through to the checks
    // below.
    switch (c) {
      case '\0':
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      append_hex_escape(out, c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls.
      append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      // Other bytes, including the other multi-byte UTF-8 sequences, pass through unchanged.
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

const char* kind_name(CrsErrorKind kind) {
  switch (kind) {
    case CrsErrorKind::NoCrs:
      return "NoCrs";
    case CrsErrorKind::UserDefinedCrs:
      return "UserDefinedCrs";
    case CrsErrorKind::UnreadableWktCrs:
      return "UnreadableWktCrs";
    case CrsErrorKind::UnreadableGeotiffCrs:
      return "UnreadableGeotiffCrs";
    case CrsErrorKind::UndefinedDataForGeoTiffKey:
      return "UndefinedDataForGeoTiffKey";
    case CrsErrorKind::UnimplementedForGeoTiffStringAndDoubleData:
      return "UnimplementedForGeoTiffStringAndDoubleData";
    case CrsErrorKind::Io:
      return "Io";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

}  // namespace

void debug_geotiff_data(std::string& out, const GeoTiffData& data) {
  // Only U16 and String are tested, so any other value is taken as Doubles by std::get.
  if (const auto* n = std::get_if<GeoTiffData::U16>(&data.value)) {
    out += "U16(";
    out += std::to_string(*n);
    out += ')';
  } else if (const auto* s = std::get_if<GeoTiffData::String>(&data.value)) {
    out += "String(";
    append_quoted(out, *s);
    out += ")";
  } else {
    const auto& values = std::get<GeoTiffData::Doubles>(data.value);
    out += "Doubles([";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ", ";
      // Values are comma separated; for example, two doubles give Doubles([a, b]) with each
      // formatted by debug_float.
      out += kelvora::debug_float(values[i]);
    }
    out += "])";
  }
}

std::string debug_text(const GeoTiffData& data) {
  std::string out;
  debug_geotiff_data(out, data);
  return out;
}

CrsError CrsError::undefined_data_for_key(uint16_t key_id) {
  CrsError e = of(CrsErrorKind::UndefinedDataForGeoTiffKey);
  e.key_id = key_id;
  return e;
}

CrsError CrsError::unimplemented(GeoTiffData data) {
  CrsError e = of(CrsErrorKind::UnimplementedForGeoTiffStringAndDoubleData);
  e.data = std::move(data);
  return e;
}

CrsError CrsError::unexpected_eof() {
  CrsError e = of(CrsErrorKind::Io);
  // The kind and message stored here are what message() and the debug text show for this error.
  e.io = CrsIoError{"UnexpectedEof", kelvora::kUnexpectedEofText};
  return e;
}

std::string CrsError::message() const {
  switch (kind) {
    case CrsErrorKind::NoCrs:
      return "The header does not contain any CRS VLRs";
    case CrsErrorKind::UserDefinedCrs:
      return "Parsing of User Defined CRS not implemented";
    case CrsErrorKind::UnreadableWktCrs:
      return "Unable to parse the found WKT-CRS (E)VLR";
    case CrsErrorKind::UnreadableGeotiffCrs:
      return "Unable to parse the found Geotiff (E)VLR(s)";
    case CrsErrorKind::UndefinedDataForGeoTiffKey:
      return "Invalid key for Geotiff data";
    case CrsErrorKind::UnimplementedForGeoTiffStringAndDoubleData:
      return "The CRS parser does not handle CRS's defined by Geotiff String and Double data";
    case CrsErrorKind::Io:
      // Io errors carry their own text instead of a fixed sentence.
      return io.message;
  }
  return "";
}

void debug_crs_error(std::string& out, const CrsError& error) {
  out += kind_name(error.kind);
  switch (error.kind) {
    case CrsErrorKind::UndefinedDataForGeoTiffKey:
      out += '(';
      out += std::to_string(error.key_id);
      out += ')';
      break;
    case CrsErrorKind::UnimplementedForGeoTiffStringAndDoubleData:
      out += "(";
      debug_geotiff_data(out, error.data);
      out += ")";
      break;
    case CrsErrorKind::Io:
      // For example, an unexpected end of input shows as Io(Error { kind: UnexpectedEof, message:
      // "..." }) with the message quoted and escaped.
      out += "(Error { kind: ";
      out += error.io.kind;
      out += ", message: ";
      append_quoted(out, error.io.message);
      out += " })";
      break;
    // Kinds without data are written as their name alone.
    default:
      break;
  }
}

std::string debug_text(const CrsError& error) {
  std::string out;
  debug_crs_error(out, error);
  return out;
}

}  // namespace pointcloud::crs
