#include <gtest/gtest.h>

#include "pointcloud/progress.hpp"

namespace {

TEST(ProgressJson, ConversionRecordKeysInOrder) {
  pointcloud::ConversionProgress p{"/data/a\"b\\c.las", 15, 100, 2000, "converting", std::nullopt};
  EXPECT_EQ(pointcloud::serialize_conversion_progress(p),
            R"({"file":"/data/a\"b\\c.las","percent":15,"pointsProcessed":100,)"
            R"("totalPoints":2000,"status":"converting","message":null})");
  // An empty message must still be written as an empty string; only std::nullopt gives null.
  p.message = "";
  EXPECT_NE(pointcloud::serialize_conversion_progress(p).find(R"("message":"")"),
            std::string::npos);
}

TEST(ProgressJson, ClassificationRecordAndEscapes) {
  pointcloud::ClassificationProgress p{"x", 25, "classifying", "line\nnext\x01 é"};
  EXPECT_EQ(pointcloud::serialize_classification_progress(p),
            "{\"file\":\"x\",\"percent\":25,\"status\":\"classifying\",\"message\":"
            "\"line\\nnext\\u0001 é\"}");
}

}  // namespace
