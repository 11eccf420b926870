// Load check of the file server: many range requests at once against a large
// registered file. Every response is checked in full; afterwards the server
// must be back to its idle thread count with no descriptor left open.
//
//   file_server_load_check [requests] [connections]
//   file_server_load_check --serve SECONDS   (prints a URL, for outside tools)

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvora/file_server/file_server.hpp"
#include "kelvora/file_server/serve_url.hpp"
#include "server_harness.hpp"

namespace fs = kelvora::file_server;
namespace t = kelvora::file_server::testing;

namespace {

// A 100 MiB file, with each range asking for at most 256 KiB.
constexpr std::uint64_t kFileSize = 100ull << 20;
constexpr std::uint64_t kMaxRange = 256 << 10;

// Scrambles a request index deterministically, so any thread can compute each index's ask and gets
// the same one on every run.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Each byte depends only on its offset, so check can recompute the expected content without
// holding the file in memory.
char byte_at(std::uint64_t offset) {
  return static_cast<char>((offset * 131) ^ (offset >> 9) ^ (offset >> 17));
}

std::string write_big_file(const t::TempDir& dir) {
  std::string path = (dir.path() / "big.bin").string();
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  // kFileSize is a whole number of 1 MiB blocks, so every block is written in full and the file is
  // exactly kFileSize bytes.
  for (std::uint64_t at = 0; at < kFileSize; at += block.size()) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = byte_at(at + i);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  return path;
}

struct Ask {
  std::string header;
  std::uint64_t first;
  std::uint64_t last;
};

// Bounded ranges mostly, with some open and suffix forms.
Ask ask_for(std::uint64_t request) {
  std::uint64_t r = mix(request);
  // length falls in 1..kMaxRange, and first is chosen so that first + length - 1 stays inside the
  // file.
  std::uint64_t length = 1 + mix(r) % kMaxRange;
  std::uint64_t first = r % (kFileSize - length + 1);
  // Case 0 (one index in eight) is a suffix range, case 1 an open range reaching the file's end,
  // and the rest bounded ranges.
  switch (r % 8) {
    case 0:
      return {"bytes=-" + std::to_string(length), kFileSize - length, kFileSize - 1};
    case 1:
      first = kFileSize - length;
      return {"bytes=" + std::to_string(first) + "-", first, kFileSize - 1};
    default:
      return {"bytes=" + std::to_string(first) + "-" + std::to_string(first + length - 1), first,
              first + length - 1};
  }
}

bool check(const t::Response& r, const Ask& ask) {
  std::string range = "bytes " + std::to_string(ask.first) + "-" + std::to_string(ask.last) + "/" +
                      std::to_string(kFileSize);
  if (r.status_line != "HTTP/1.1 206 Partial Content") return false;
  // count is tested first because at throws on a missing key.
  if (r.headers.count("Content-Range") == 0 || r.headers.at("Content-Range") != range) return false;
  if (r.body.size() != ask.last - ask.first + 1) return false;
  for (std::size_t i = 0; i < r.body.size(); ++i) {
    if (r.body[i] != byte_at(ask.first + i)) return false;
  }
  return true;
}

int serve_for(std::uint16_t port, const std::string& url, int seconds) {
  // The URL is flushed at once so an outside tool reading the output can use it while the process
  // sleeps.
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  (void)port;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  t::TempDir dir;
  std::string path = write_big_file(dir);
  kelvora::StateStore store;
  if (auto started = fs::start_file_server(store); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  const auto& state = *store.get<fs::FileServerState>();
  std::string url = fs::get_file_serve_url(state, path);
  // The token is everything after the URL's last slash, which is how get_file_serve_url builds it.
  std::string token = url.substr(url.rfind('/') + 1);

  if (argc == 3 && std::string(argv[1]) == "--serve") {
    return serve_for(state.port, url, std::stoi(argv[2]));
  }
  const std::uint64_t requests = argc > 1 ? std::stoull(argv[1]) : 20'000;
  const int connections = argc > 2 ? std::stoi(argv[2]) : 64;

  // The baselines are taken after the server and its accept thread are up, so only what connection
  // threads leave behind is compared.
  const int idle_threads = t::count_threads();
  const int idle_descriptors = t::count_open_descriptors();

  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> body_bytes{0};
  auto started_at = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&] {
      // Threads claim indices from a shared atomic counter, so each index below requests is sent
      // exactly once across all clients.
      for (std::uint64_t i; (i = next.fetch_add(1)) < requests;) {
        Ask ask = ask_for(i);
        try {
          t::Response r = t::exchange(
              state.port, "GET /" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ask.header +
                              "\r\n\r\n");
          if (!check(r, ask)) {
            failures.fetch_add(1);
            continue;
          }
          body_bytes.fetch_add(r.body.size());
        } catch (const std::exception&) {
          failures.fetch_add(1);  // could not connect
        }
      }
    });
  }
  // Registrations go on while connection threads look tokens up.
  constexpr int kMoreRegistrations = 1000;
  // These registrations run while clients look tokens up, exercising the registry's lock; each
  // path is new, so each adds one entry.
  for (int i = 0; i < kMoreRegistrations; ++i) {
    fs::get_file_serve_url(state, dir.path().string() + "/other-" + std::to_string(i));
  }
  for (auto& client : clients) client.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();

  // Connection threads are detached and may still be closing after clients have their responses,
  // so the thread count is waited for rather than read once.
  bool threads_back = t::wait_for_thread_count(idle_threads);
  int descriptors_after = t::count_open_descriptors();
  std::printf("requests %llu, connections %d, failures %llu\n",
              static_cast<unsigned long long>(requests), connections,
              static_cast<unsigned long long>(failures.load()));
  std::printf("%.2f s, %.0f requests/s, %.0f MiB/s of bodies\n", seconds, requests / seconds,
              static_cast<double>(body_bytes.load()) / (1 << 20) / seconds);
  std::printf("threads idle %d, after %d; descriptors before %d, after %d\n", idle_threads,
              t::count_threads(), idle_descriptors, descriptors_after);
  // One entry per distinct path is expected: the big file plus the kMoreRegistrations other paths.
  bool ok = failures.load() == 0 && threads_back && descriptors_after == idle_descriptors &&
            state.files->size() == kMoreRegistrations + 1;
  std::printf("%s\n", ok ? "load check passed" : "load check FAILED");
  return ok ? 0 : 1;
}
