// Developer tool: runs one classification headless and prints its progress events.
// classify_run REQUEST.json   (a ClassifyRequest document)

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "kelvora/allocator_tuning.hpp"
#include "kelvora/commands/classify_commands.hpp"
#include "kelvora/printing_app_handle.hpp"

int main(int argc, char** argv) {
  kelvora::tune_allocator();
  if (argc != 2) {
    std::fputs("usage: classify_run REQUEST.json\n", stderr);
    return 2;
  }
  // The exit status is 2 for wrong usage, 1 when reading, parsing, the request or the
  // classification fails, and 0 otherwise.
  std::ifstream in(argv[1]);
  if (!in) {
    std::printf("Cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Passing false makes malformed JSON give a discarded value instead of throwing.
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) {
    std::printf("Invalid JSON in %s\n", argv[1]);
    return 1;
  }
  auto request = kelvora::read_classify_request(doc);
  if (!request) {
    std::printf("%s\n", request.error().c_str());
    return 1;
  }
  // The handle is given stdout, so anything it prints shares a stream with the error and result
  // lines.
  auto app = std::make_shared<kelvora::PrintingAppHandle>(stdout);
  auto result = kelvora::classify_from_model(app, std::move(*request));
  if (!result) {
    std::printf("%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%s\n", result->c_str());
  return 0;
}
