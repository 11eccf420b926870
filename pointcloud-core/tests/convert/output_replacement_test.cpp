// A conversion writes its output under another name and moves it over the
// output path only once verified: a run that does not finish leaves the folder
// as it found it, an earlier output included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "conversion_fixture.hpp"
#include "pointcloud/convert/conversion.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Run {
  kelvora::Expected<std::string, std::string> result;
  std::shared_ptr<convert_test::RunLog> log;
};

Run convert(const std::string& input, const std::string& output, uint64_t cancel_at = 0) {
  auto log = std::make_shared<convert_test::RunLog>();
  log->cancel_at = cancel_at;
  auto result = pointcloud::run_conversion(
      {std::make_unique<convert_test::RecordingReporter>(log), input, output, {}});
  return {std::move(result), log};
}

// An empty folder of the test's own: other tests write into the shared one.
std::string fresh_folder(const std::string& name) {
  std::string path = ::testing::TempDir() + name + "_XXXXXX";
  EXPECT_NE(::mkdtemp(path.data()), nullptr) << path;
  return path + "/";
}

std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(OutputReplacement, UnfinishedRunsLeaveTheFolderAsItWas) {
  const std::string cut = convert_test::write_las("replace_cut.las", 3000, {});
  ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(read_bytes(cut).size() - 1000)), 0);
  const std::string flat = convert_test::write_las("replace_flat.las", 50, {}, 500000, 5500000,
                                                   [](uint64_t, las::Point& p) { p.z = 7; });
  // 50,000 points more than the shuffle's window: a cancel late in the write
  // step comes after the writer has been handed points, whatever the shuffle
  // had drawn ahead.
  const std::string large = convert_test::write_las("replace_large.las", 150000, {});
  const struct {
    const char* name;
    std::string input;
    uint64_t cancel_at;
    std::string error_start;
    std::string last_message;
    uint64_t handed_out;  // at least this many points reached the writer
  } cases[] = {
      {"cancelled while writing", large, 150000 + 145000, "Conversion cancelled", "Writing COPC...",
       10000},
      {"cancelled while scanning", flat, 1, "Conversion cancelled", "Scanning bounds...", 0},
      {"input cut short", cut, 0, "Input file is truncated or damaged: ", "Reading input file...",
       0},
      {"writer refuses the header", flat, 0, "Failed to create COPC writer: ", "Writing COPC...",
       0},
  };
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const auto& c : cases) {
    for (const bool had_output : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (had_output ? ", earlier output" : ", no output"));
      const std::string folder = fresh_folder("replace");
      const std::string out = folder + "survey.copc.laz";
      if (had_output) {
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(earlier.data()),
                   static_cast<std::streamsize>(earlier.size()));
      }
      const std::set<std::string> before = listing(folder);

      auto [result, log] = convert(c.input, out, c.cancel_at);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
      ASSERT_FALSE(log->events.empty());
      EXPECT_EQ(log->events.back().message, c.last_message);
      uint64_t handed_out = 0;
      for (const auto& e : log->events) {
        if (e.message == "Writing COPC...") handed_out = std::max(handed_out, e.points_processed);
      }
      EXPECT_GE(handed_out, c.handed_out);
      EXPECT_EQ(listing(folder), before);
      if (had_output) {
        EXPECT_EQ(read_bytes(out), earlier);
      }
    }
  }
}

TEST(OutputReplacement, AFinishedRunLeavesOnlyItsOutputWithTheModeOfToday) {
  const std::string in = convert_test::write_las("replace_small.las", 500, {});
  const mode_t mask = ::umask(0);
  ::umask(mask);

  // A new output: what creating it for writing gives.
  const std::string folder = fresh_folder("replace_done");
  const std::string out = folder + "survey.copc.laz";
  auto first = convert(in, out).result;
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, out);
  EXPECT_EQ(listing(folder), std::set<std::string>{"survey.copc.laz"});
  EXPECT_EQ(mode_of(out), 0644 & ~mask);
  const Bytes written = read_bytes(out);

  // An existing output keeps its permission bits, as when it was written over.
  ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
  ASSERT_TRUE(convert(in, out).result);
  EXPECT_EQ(listing(folder), std::set<std::string>{"survey.copc.laz"});
  EXPECT_EQ(mode_of(out), 0600u);
  EXPECT_NE(read_bytes(out), written);  // a new shuffle: another file

  // Through a link: the link stays, the file it names gets the result.
  const std::string link = folder + "link.copc.laz";
  ASSERT_EQ(::symlink("survey.copc.laz", link.c_str()), 0);
  const Bytes second = read_bytes(out);
  auto through_link = convert(in, link).result;
  ASSERT_TRUE(through_link) << through_link.error();
  EXPECT_EQ(*through_link, link);
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(read_bytes(out), second);
  EXPECT_EQ(listing(folder), (std::set<std::string>{"link.copc.laz", "survey.copc.laz"}));
}

// Refused before anything is created or sent, as when the output was opened
// for writing in place: a rename would replace what the user may not write.
TEST(OutputReplacement, AnOutputThatMayNotBeWrittenIsRefusedFirst) {
  const std::string in = convert_test::write_las("replace_locked.las", 50, {});
  const struct {
    const char* name;
    bool folder;  // else a read-only file
    std::string error;
  } cases[] = {
      {"a folder", true, "Failed to create output: Is a directory (os error 21)"},
      {"a read-only file", false, "Failed to create output: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.folder && ::geteuid() == 0) continue;  // root may write any file
    const std::string folder = fresh_folder("replace_locked");
    const std::string out = folder + "locked.copc.laz";
    if (c.folder) {
      ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    } else {
      std::ofstream(out) << "keep";
      ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    }

    auto [result, log] = convert(in, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(listing(folder), std::set<std::string>{"locked.copc.laz"});
    if (!c.folder) {
      EXPECT_EQ(read_bytes(out), (Bytes{'k', 'e', 'e', 'p'}));
    }
  }
}

}  // namespace
