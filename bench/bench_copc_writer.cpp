// Writes 10,000,000 synthetic aerial-survey points (format 6, then format 7)
// through the COPC writer with the conversion's 128 MiB buffer limit and reports
// points per second and peak resident memory. Each format runs in a child
// process of its own so that its peak memory is its own.
//
// The survey is recorded along flight lines 60 m wide, each swept by zigzag
// scan lines, about 12 points per square metre over gentle terrain with
// buildings and trees (two returns), GPS time rising. The points reach the
// writer as a conversion hands them over: drawn at random from a window of the
// next 100,000 points in recording order, on a thread of their own.
//
// Usage: bench_copc_writer [--points N] [--format F] [--in-order | --shuffled] [OUTPUT]
//   --points N  writes N points instead (memory must stay bounded whatever N is)
//   --format F  writes format F (6 or 7) only
//   --in-order  hands the points over in recording order
//   --shuffled  writes points in random order over a 5 km x 5 km survey instead:
//               the writer's worst case, where no two points in a row are near
//   OUTPUT      keeps the files: OUTPUT for format 6 and OUTPUT with "-f7" before
//               ".copc.laz" for format 7.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "copc/writer.hpp"
#include "kelvora/allocator_tuning.hpp"
#include "las/io.hpp"

namespace {

using kelvora::Vector;

uint64_t point_count = 10'000'000;
enum class Order { Window, Recorded, Shuffled };
Order order = Order::Window;
constexpr const char* kOrderNames[] = {"", " in order", " shuffled"};
constexpr size_t kShuffleWindow = 100'000;
constexpr uint64_t kBufferLimit = 134'217'728;
constexpr double kMinX = 500000, kMinY = 4100000;
constexpr double kMinZ = 150, kMaxZ = 230;

uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double unit(uint64_t& state) {
  return static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53;
}

// Gentle hills: a triangle wave between -1 and 1 (cheap next to the writer's work).
double wave(double t) {
  const double f = t - std::floor(t);
  return 4 * std::fabs(f - 0.5) - 1;
}

double terrain(double x, double y) {
  return 180 + 15 * wave(x / 400) * wave(y / 550) + 3 * wave((x + y) / 37);
}

// The fields every generator sets alike.
void fill_point(las::Point& p, const las::Format& format, uint64_t& rng, double gps_time) {
  p.intensity = static_cast<uint16_t>(splitmix(rng) & 0xfff);
  p.gps_time = gps_time;
  if (format.has_color) {
    const auto v = static_cast<uint16_t>(splitmix(rng));
    p.color = las::Color{v, static_cast<uint16_t>(v / 2), static_cast<uint16_t>(v / 3)};
  }
}

// Flight lines along x, 60 m wide with 12 m overlap, each swept by scan lines
// 0.29 m apart that alternate in direction, one pulse every 0.29 m.
class FlightLines final : public copc::PointStream {
 public:
  static constexpr double kSpacing = 0.29, kLineWidth = 60, kLineStep = 48;

  // About 12 points per square metre over a square of this side.
  static double side() { return std::sqrt(static_cast<double>(point_count) / 12.0); }
  // The last y reached: every line holds at least its pulses.
  static double max_y() {
    const double pulses_per_line = std::floor(kLineWidth / kSpacing) * (side() / kSpacing);
    return kMinY + std::ceil(static_cast<double>(point_count) / pulses_per_line) * kLineStep +
           kLineWidth;
  }

  explicit FlightLines(const las::Format& format) : format_(format), side_(side()) {}
  bool next(las::Point& p) override {
    if (i_ >= point_count) return false;
    ++i_;
    fill_point(p, format_, rng_, time_);
    if (ground_pending_) {  // the second return of a pulse through a tree
      ground_pending_ = false;
      p.x = ground_.x;
      p.y = ground_.y;
      p.z = ground_.z;
      p.number_of_returns = 2;
      p.return_number = 2;
      p.classification = 2;
      time_ += 1e-5;
      return true;
    }
    p.x = kMinX + (dir_ > 0 ? s_ : side_ - s_) + (unit(rng_) - 0.5) * 0.1;
    p.y = kMinY + y0_ + yl_ + (unit(rng_) - 0.5) * 0.1;
    const double g = terrain(p.x, p.y);
    const double cover = wave(p.x / 23) * wave(p.y / 29);
    p.return_number = 1;
    p.number_of_returns = 1;
    if (cover > 0.7) {  // a roof
      p.z = g + 9 + unit(rng_) * 0.1;
      p.classification = 6;
    } else if (cover < -0.55) {  // canopy, then the ground below
      p.z = g + 12 + unit(rng_) * 3;
      p.classification = 5;
      p.number_of_returns = 2;
      ground_pending_ = true;
      ground_ = Vector{p.x, p.y, g + unit(rng_) * 0.1};
    } else {
      p.z = g + unit(rng_) * 0.1;
      p.classification = 2;
    }
    if (!ground_pending_) time_ += 1e-5;
    advance();
    return true;
  }

 private:
  void advance() {
    if ((s_ += kSpacing) < side_) return;
    s_ = 0;
    dir_ = -dir_;
    if ((yl_ += kSpacing) < kLineWidth) return;
    yl_ = 0;
    y0_ += kLineStep;
  }

  las::Format format_;
  double side_;
  uint64_t rng_ = 42;
  uint64_t i_ = 0;
  double time_ = 300000.0;
  double s_ = 0, yl_ = 0, y0_ = 0;
  int dir_ = 1;
  bool ground_pending_ = false;
  Vector ground_;
};

// Draws points at random from a window of the next points of `source`, as
// the conversion's streaming shuffle does.
class WindowShuffle final : public copc::PointStream {
 public:
  explicit WindowShuffle(copc::PointStream& source) : source_(source) {}
  bool next(las::Point& p) override {
    if (!filled_) fill();
    if (window_.empty()) return false;
    // The random draws are made a few points ahead, so that the slot a later
    // draw picks is loaded by the time it is handed out (the window is far
    // larger than the cache, and this stream should not be what the benchmark
    // measures). The draws and the order they give are the same as drawing
    // each one when it is needed.
    const uint64_t draw = ahead_[at_];
    ahead_[at_] = splitmix(rng_);
    prefetch(ahead_[at_] % window_.size());
    at_ = (at_ + 1) % kAhead;
    const size_t j = draw % window_.size();
    p = window_[j];
    if (!source_.next(window_[j])) {
      window_[j] = window_.back();
      window_.pop_back();
    }
    return true;
  }

 private:
  static constexpr size_t kAhead = 16;

  void prefetch(size_t j) const {
    const auto* bytes = reinterpret_cast<const char*>(&window_[j]);
    for (size_t offset = 0; offset < sizeof(las::Point); offset += 64) {
      __builtin_prefetch(bytes + offset);
    }
  }

  void fill() {
    filled_ = true;
    window_.resize(kShuffleWindow);
    size_t n = 0;
    while (n < window_.size() && source_.next(window_[n])) ++n;
    window_.resize(n);
    for (uint64_t& draw : ahead_) draw = splitmix(rng_);
  }

  copc::PointStream& source_;
  std::vector<las::Point> window_;
  bool filled_ = false;
  std::array<uint64_t, kAhead> ahead_{};
  size_t at_ = 0;
  uint64_t rng_ = 7;
};

// Runs a stream on a thread of its own, a few batches ahead, as the
// conversion runs its reading and shuffle.
class AheadStream final : public copc::PointStream {
 public:
  explicit AheadStream(copc::PointStream& source) : source_(source) {}
  ~AheadStream() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  AheadStream(const AheadStream&) = delete;
  AheadStream& operator=(const AheadStream&) = delete;

  bool next(las::Point& p) override {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    if (at_ == current_.size() && !take()) return false;
    p = current_[at_++];
    return true;
  }

 private:
  static constexpr size_t kBatch = 4096, kBatchesAhead = 4;

  bool take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || done_; });
    if (ready_.empty()) return false;
    current_ = std::move(ready_.front());
    ready_.pop_front();
    at_ = 0;
    changed_.notify_all();
    return true;
  }

  void run() {
    for (;;) {
      std::vector<las::Point> batch(kBatch);
      size_t n = 0;
      while (n < kBatch && source_.next(batch[n])) ++n;
      batch.resize(n);
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || ready_.size() < kBatchesAhead; });
      if (stop_) return;
      if (n == 0) {
        done_ = true;
        changed_.notify_all();
        return;
      }
      ready_.push_back(std::move(batch));
      changed_.notify_all();
    }
  }

  copc::PointStream& source_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<las::Point>> ready_;
  std::vector<las::Point> current_;
  size_t at_ = 0;
  bool done_ = false;
  bool stop_ = false;
};

// Random positions over a 5 km x 5 km survey: no order at all.
class ShuffledSurvey final : public copc::PointStream {
 public:
  static constexpr double kExtent = 5000;

  explicit ShuffledSurvey(const las::Format& format) : format_(format) {}
  bool next(las::Point& p) override {
    if (i_ >= point_count) return false;
    p.x = kMinX + unit(rng_) * kExtent;
    p.y = kMinY + unit(rng_) * kExtent;
    const bool vegetation = unit(rng_) < 0.3;
    p.z = terrain(p.x, p.y) + (vegetation ? unit(rng_) * 25 : unit(rng_) * 0.3);
    p.number_of_returns = vegetation ? 3 : 1;
    p.return_number = vegetation ? static_cast<uint8_t>(1 + splitmix(rng_) % 3) : 1;
    p.classification = vegetation ? 5 : 2;
    fill_point(p, format_, rng_, 300000.0 + static_cast<double>(i_) * 1e-5);
    ++i_;
    return true;
  }

 private:
  las::Format format_;
  uint64_t rng_ = 42;
  uint64_t i_ = 0;
};

las::Header survey_header(uint8_t format_number) {
  las::Header h;
  h.version = las::Version{1, 4};
  h.point_format = *las::Format::from_number(format_number);
  h.transforms = las::Transforms{{0.01, kMinX}, {0.01, kMinY}, {0.01, 0}};
  const Vector max =
      order == Order::Shuffled
          ? Vector{kMinX + ShuffledSurvey::kExtent, kMinY + ShuffledSurvey::kExtent, kMaxZ}
          : Vector{kMinX + FlightLines::side() + 1, FlightLines::max_y(), kMaxZ};
  h.bounds = copc::Bounds{{kMinX - 1, kMinY - 1, kMinZ}, max};
  return h;
}

int run_format(uint8_t format_number, const std::string& path, bool keep) {
  auto file = las::OutputFile::create(path);
  if (!file) {
    std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), file.error().message.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  auto writer = copc::create_writer(std::move(*file), survey_header(format_number));
  if (!writer) {
    std::fprintf(stderr, "create_writer: %s\n", copc::to_string(writer.error()).c_str());
    return 1;
  }
  (*writer)->buffer_limit = kBufferLimit;
  const las::Format& format = (*writer)->header.point_format;
  FlightLines lines(format);
  WindowShuffle window(lines);
  AheadStream window_ahead(window);
  ShuffledSurvey survey(format);
  copc::PointStream& points = order == Order::Shuffled   ? static_cast<copc::PointStream&>(survey)
                              : order == Order::Recorded ? static_cast<copc::PointStream&>(lines)
                                                         : window_ahead;
  auto written = copc::write_points(**writer, points, point_count);
  const size_t chunks = (*writer)->entries.size();
  writer->reset();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  const double caller_cpu =
      static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
  if (!written) {
    std::fprintf(stderr, "write_points: %s\n", copc::to_string(written.error()).c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  std::printf(
      "format %d%s: %llu points in %.2f s (caller thread CPU %.2f s): %.2f M points/s, peak RSS "
      "%.1f MiB, %zu chunks, file %.1f MiB%s%s\n",
      format_number, kOrderNames[static_cast<int>(order)],
      static_cast<unsigned long long>(point_count), seconds, caller_cpu,
      static_cast<double>(point_count) / seconds / 1e6,
      static_cast<double>(usage.ru_maxrss) / 1024.0, chunks,
      static_cast<double>(size) / (1024.0 * 1024.0), keep ? ", kept at " : "",
      keep ? path.c_str() : "");
  if (!keep) std::remove(path.c_str());
  return 0;
}

std::string format7_path(const std::string& path) {
  const std::string suffix = ".copc.laz";
  if (path.size() > suffix.size() &&
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return path.substr(0, path.size() - suffix.size()) + "-f7" + suffix;
  }
  return path + "-f7.copc.laz";
}

}  // namespace

int main(int argc, char** argv) {
  kelvora::tune_allocator();
  std::string output;
  int only_format = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--points" && i + 1 < argc) {
      point_count = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--shuffled") {
      order = Order::Shuffled;
    } else if (arg == "--in-order") {
      order = Order::Recorded;
    } else if (arg == "--format" && i + 1 < argc) {
      only_format = std::atoi(argv[++i]);
    } else {
      output = arg;
    }
  }
  const bool keep = !output.empty();
  const std::string base = keep ? output : "/tmp/bench_copc_writer-" + std::to_string(getpid());
  int status = 0;
  for (uint8_t format_number : {uint8_t{6}, uint8_t{7}}) {
    if (only_format != 0 && format_number != only_format) continue;
    const std::string path =
        format_number == 6 ? (keep ? base : base + "-f6.copc.laz") : format7_path(base);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int rc = run_format(format_number, path, keep);
      std::fflush(stdout);
      _exit(rc);
    }
    int child_status = 0;
    waitpid(child, &child_status, 0);
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
  }
  return status;
}
