/*
 * Turns progress events into one-line JSON objects. json_quote escapes text into a JSON string
 * literal, and optional_text writes an absent message as null. The two serializers concatenate
 * their fields in a fixed key order, with numbers written by std::to_string and left unquoted.
 */
#include <cstdio>

#include "pointcloud/progress.hpp"

namespace pointcloud {
namespace {

std::string optional_text(const std::optional<std::string>& m) {
  return m ? json_quote(*m) : std::string("null");
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes can still grow the string past this.
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          // Here c lies in 0..31, so the cast keeps its value even where char is signed.
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string serialize_conversion_progress(const ConversionProgress& p) {
  return "{\"file\":" + json_quote(p.file) + ",\"percent\":" + std::to_string(p.percent) +
         ",\"pointsProcessed\":" + std::to_string(p.points_processed) +
         ",\"totalPoints\":" + std::to_string(p.total_points) +
         ",\"status\":" + json_quote(p.status) + ",\"message\":" + optional_text(p.message) + "}";
}

std::string serialize_classification_progress(const ClassificationProgress& p) {
  return "{\"file\":" + json_quote(p.file) + ",\"percent\":" + std::to_string(p.percent) +
         ",\"status\":" + json_quote(p.status) + ",\"message\":" + optional_text(p.message) + "}";
}

}  // namespace pointcloud
