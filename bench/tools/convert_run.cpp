// Developer tool: runs one conversion headless and prints its progress events.
// convert_run INPUT [OUTPUT] [--source-epsg N] [--target-epsg N] [--vertical-epsg N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kelvora/allocator_tuning.hpp"
#include "kelvora/commands/convert_commands.hpp"
#include "kelvora/printing_app_handle.hpp"

namespace {

int usage() {
  std::fputs(
      "usage: convert_run INPUT [OUTPUT] [--source-epsg N] [--target-epsg N] "
      "[--vertical-epsg N]\n",
      stderr);
  return 2;
}

// Accepts only a non-empty decimal string with no trailing text and a value up to 65535. For
// example, "" fails the first check, "32633x" fails the end check, and "70000" is too large.
bool parse_code(const char* text, std::optional<uint16_t>& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v > 65535) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kelvora::tune_allocator();
  std::optional<std::string> input, output;
  pointcloud::CrsOptions crs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Points at the CrsOptions field this flag sets, or is null when the argument is positional.
    std::optional<uint16_t>* code = arg == "--source-epsg"     ? &crs.source_epsg
                                    : arg == "--target-epsg"   ? &crs.target_epsg
                                    : arg == "--vertical-epsg" ? &crs.vertical_epsg
                                                               : nullptr;
    if (code) {
      // The pre-increment takes the value so that it is not read again as a positional argument. A
      // missing or malformed value ends with usage and status 2. A repeated flag overwrites the
      // earlier value.
      if (i + 1 >= argc || !parse_code(argv[++i], *code)) return usage();
    } else if (!input) {
      // The first positional argument is the input and the second is the output. A third one is
      // rejected with usage.
      input = arg;
    } else if (!output) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (!input) return usage();
  auto app = std::make_shared<kelvora::PrintingAppHandle>(stdout);
  // When no output is given, output stays empty and is passed on to convert_file unchanged.
  auto result = kelvora::convert_file(app, *input, output, crs);
  if (!result) {
    std::printf("%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%s\n", result->c_str());
  return 0;
}
