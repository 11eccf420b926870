/*
 * Tests dispatch_command against the real command table. A Harness owns a StateStore holding a
 * FileServerState on port 4242, a two-thread TaskRuntime and a RecordingAppHandle. send builds a
 * CommandCall whose Responder writes into a RecordingSink. The tests check several things: unknown
 * names are declined with the call left intact, and argument errors come back in the command
 * layer's frames. get_file_serve_url answers before dispatch returns, other commands answer from
 * tasks, and a throwing body still rejects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

#include "kelvora/app/dispatch_command.hpp"
#include "kelvora/file_server/file_server_state.hpp"
#include "kelvora/recording_app_handle.hpp"
#include "shell/task_runtime.hpp"

namespace ka = kelvora::app;
namespace ks = kelvora::shell;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Where the dispatcher's answers land: one per call.
struct Answer {
  bool ok = false;
  std::string text;  // JSON text or rejection
};

// Keeps only the latest answer but counts every one, so a test can tell "answered once" from
// "never answered".
class RecordingSink final : public ks::ReplySink {
 public:
  void resolve(std::string text) override { set({true, std::move(text)}); }
  void reject(std::string text) override { set({false, std::move(text)}); }

  // Does not block; an empty result means the call has not been answered yet.
  std::optional<Answer> now() {
    std::lock_guard g(m_);
    return answer_;
  }
  Answer wait() {
    std::unique_lock g(m_);
    EXPECT_TRUE(cv_.wait_for(g, 20s, [&] { return answer_.has_value(); })) << "no answer";
    return answer_.value_or(Answer{false, "<none>"});
  }
  int answers() {
    std::lock_guard g(m_);
    return count_;
  }

 private:
  // Notifies while holding the lock, so a waiter's predicate sees the new answer.
  void set(Answer a) {
    std::lock_guard g(m_);
    ++count_;
    answer_ = std::move(a);
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

struct Harness {
  kelvora::StateStore state;
  // Two worker threads let two spawned tasks run at the same time.
  ks::TaskRuntime runtime{2};
  std::shared_ptr<kelvora::RecordingAppHandle> app =
      std::make_shared<kelvora::RecordingAppHandle>();
  ka::CommandTable table = ka::application_commands();

  // Stores the server state with a fixed port, so the tests can compare URLs exactly.
  Harness() {
    state.set(kelvora::file_server::FileServerState{
        std::make_shared<kelvora::file_server::FileRegistry>(), 4242});
  }

  struct Sent {
    bool handled;
    std::shared_ptr<RecordingSink> sink;
    ks::CommandCall call;  // what is left of the call after dispatch
  };

  // store defaults to the harness's own state; passing another store lets a test leave out the
  // FileServerState.
  Sent send(const std::string& name, json args, kelvora::StateStore* store = nullptr) {
    auto sink = std::make_shared<RecordingSink>();
    ks::CommandCall call{name,     std::move(args),    app, store ? store : &state,
                         &runtime, ks::Responder(sink)};
    bool handled = ka::dispatch_command(table, call);
    // Moving the call back out lets the decline test inspect its name, args and responder.
    return {handled, sink, std::move(call)};
  }

  // Blocks until the answer arrives, whichever thread gives it.
  Answer call(const std::string& name, json args) {
    auto sent = send(name, std::move(args));
    EXPECT_TRUE(sent.handled) << name;
    return sent.sink->wait();
  }
};

// Builds the command layer's argument frame: frame("path", "x", "m") is "invalid args `path` for
// command `x`: m".
std::string frame(const std::string& key, const std::string& cmd, const std::string& msg) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + msg;
}
// missing("validate_file", "path") wraps "command validate_file missing required key path" in the
// frame for key path.
std::string missing(const std::string& cmd, const std::string& key) {
  return frame(key, cmd, "command " + cmd + " missing required key " + key);
}

}  // namespace

TEST(DispatchCommand, NamesOutsideTheSevenAreDeclinedUntouched) {
  Harness h;
  // Near misses of real names: changed case, extra spaces, a hyphen, camel case, the empty name
  // and a dialog service name.
  for (const char* name : {"Convert_File", "CONVERT_FILE", "convert_file ", " get_file_serve_url",
                           "validate-file", "", "dialog.open", "convertFile"}) {
    auto sent = h.send(name, json{{"path", "/a.las"}});
    EXPECT_FALSE(sent.handled) << name;
    EXPECT_EQ(sent.call.name, name);
    EXPECT_EQ(sent.call.args, (json{{"path", "/a.las"}}));
    EXPECT_FALSE(sent.call.responder.answered()) << name;
    EXPECT_EQ(sent.sink->answers(), 0) << name;
    sent.call.responder.reject("declined");  // the shell's own answer
  }
  // Declining leaves the table as built, with its seven entries.
  EXPECT_EQ(h.table.size(), 7u);
}

TEST(DispatchCommand, ArgumentFrames) {
  Harness h;
  // 70000 and -1 are integers outside u16, so they give invalid value, while "4326" and 1.5 give
  // invalid type. The cancel_conversion case passes path where inputPath is required.
  struct Case {
    const char* cmd;
    json args;
    std::string rejection;
  } cases[] = {
      {"get_file_serve_url", json::object(), missing("get_file_serve_url", "path")},
      {"get_file_serve_url",
       {{"path", 5}},
       frame("path", "get_file_serve_url", "invalid type: integer `5`, expected a string")},
      {"get_file_serve_url",
       {{"path", nullptr}},
       frame("path", "get_file_serve_url", "invalid type: null, expected a string")},
      {"validate_file", json::object(), missing("validate_file", "path")},
      {"validate_file",
       {{"path", json::array()}},
       frame("path", "validate_file", "invalid type: sequence, expected a string")},
      {"validate_epsg", json::object(), missing("validate_epsg", "code")},
      {"validate_epsg",
       {{"code", 70000}},
       frame("code", "validate_epsg", "invalid value: integer `70000`, expected u16")},
      {"validate_epsg",
       {{"code", -1}},
       frame("code", "validate_epsg", "invalid value: integer `-1`, expected u16")},
      {"validate_epsg",
       {{"code", "4326"}},
       frame("code", "validate_epsg", "invalid type: string \"4326\", expected u16")},
      {"validate_epsg",
       {{"code", 1.5}},
       frame("code", "validate_epsg", "invalid type: floating point `1.5`, expected u16")},
      {"convert_file", json::object(), missing("convert_file", "inputPath")},
      {"convert_file",
       {{"inputPath", true}},
       frame("inputPath", "convert_file", "invalid type: boolean `true`, expected a string")},
      {"cancel_conversion", {{"path", "/a.las"}}, missing("cancel_conversion", "inputPath")},
      {"classify_from_model", json::object(), missing("classify_from_model", "input")},
      {"cancel_classification",
       {{"inputPath", json::object()}},
       frame("inputPath", "cancel_classification", "invalid type: map, expected a string")},
  };
  for (const auto& c : cases) {
    auto a = h.call(c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(a.text, c.rejection) << c.cmd << " " << c.args.dump();
  }
  // No token was made by the rejected calls.
  auto* server = h.state.get<kelvora::file_server::FileServerState>();
  EXPECT_EQ(server->files->size(), 0u);
}

TEST(DispatchCommand, FileServeUrlIsAnsweredAtOnceOnTheCallingThread) {
  Harness h;
  auto first = h.send("get_file_serve_url", {{"path", "/data/a.laz"}});
  ASSERT_TRUE(first.handled);
  auto now = first.sink->now();  // answered before dispatch returned
  ASSERT_TRUE(now.has_value());
  ASSERT_TRUE(now->ok) << now->text;
  std::string url = json::parse(now->text).get<std::string>();
  // 24 is kTokenLength, so the URL is the base followed by exactly one token.
  ASSERT_EQ(url.size(), std::string("http://127.0.0.1:4242/").size() + 24) << url;
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:4242/")) << url;

  auto again = h.send("get_file_serve_url", {{"path", "/data/a.laz"}});
  // The same path maps to the same token, so the URL repeats.
  EXPECT_EQ(again.sink->now()->text, now->text);
  // Paths are compared byte for byte, not normalised, so /data/./a.laz gets a new token.
  auto other = h.send("get_file_serve_url", {{"path", "/data/./a.laz"}});
  EXPECT_NE(other.sink->now()->text, now->text);

  // Without the file server's state the shell names what is missing.
  kelvora::StateStore empty;
  // The empty store has no FileServerState, which get_file_serve_url_command checks before its
  // arguments.
  auto lost = h.send("get_file_serve_url", {{"path", "/data/a.laz"}}, &empty);
  ASSERT_TRUE(lost.sink->now().has_value());
  EXPECT_EQ(lost.sink->now()->text,
            "get_file_serve_url needs the field `state`, which the shell does not manage");
}

TEST(DispatchCommand, CommandsWithBodiesAnswerThroughTheirTasks) {
  Harness h;
  auto cancel = h.call("cancel_conversion", {{"inputPath", "/nowhere/x.las"}});
  EXPECT_TRUE(cancel.ok);
  // Cancelling a path with no running conversion still succeeds, with the JSON text null.
  EXPECT_EQ(cancel.text, "null");
  auto cancel2 = h.call("cancel_classification", {{"inputPath", "/nowhere/x.las"}});
  EXPECT_TRUE(cancel2.ok);

  auto epsg = h.call("validate_epsg", {{"code", 4326}});
  ASSERT_TRUE(epsg.ok) << epsg.text;
  EXPECT_EQ(json::parse(epsg.text).at("code"), 4326);
  // The fixture holds five points, which validate_file reports as pointCount.
  auto file = h.call("validate_file",
                     {{"path", std::string(KELVORA_FIXTURES_DIR) + "/laszip_5points_14.las"}});
  ASSERT_TRUE(file.ok) << file.text;
  EXPECT_EQ(json::parse(file.text).at("pointCount"), 5);

  // A missing input file makes convert_file reject; only that the message is non-empty is checked.
  auto convert = h.call(
      "convert_file", {{"inputPath", "/nowhere/x.las"}, {"outputPath", nullptr}, {"crs", nullptr}});
  EXPECT_FALSE(convert.ok);
  EXPECT_FALSE(convert.text.empty());
}

TEST(DispatchCommand, TasksReturnAtOnceAndAnswerLater) {
  Harness h;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Replaces the body with one that blocks on a shared gate, so both tasks are still running when
  // dispatch returns.
  h.table["convert_file"].body = [gate](const json& args,
                                        const std::shared_ptr<kelvora::AppHandle>&,
                                        kelvora::StateStore&) -> ka::CommandAnswer {
    gate.wait();
    return json(args.at("inputPath").get<std::string>() + ".copc.laz").dump();
  };
  auto a = h.send("convert_file", {{"inputPath", "/a"}});
  auto b = h.send("convert_file", {{"inputPath", "/b"}});
  ASSERT_TRUE(a.handled && b.handled);
  // Neither call is answered yet: dispatch returned while both bodies wait on the gate.
  EXPECT_FALSE(a.sink->now().has_value());
  EXPECT_FALSE(b.sink->now().has_value());
  release.set_value();
  // The body dumps a JSON string, so the answer text keeps its quotes.
  EXPECT_EQ(a.sink->wait().text, "\"/a.copc.laz\"");
  EXPECT_EQ(b.sink->wait().text, "\"/b.copc.laz\"");
}

TEST(DispatchCommand, ABodyThatThrowsStillAnswers) {
  Harness h;
  h.table["validate_file"].body = [](const json&, const std::shared_ptr<kelvora::AppHandle>&,
                                     kelvora::StateStore&) -> ka::CommandAnswer {
    // run_body catches this and rejects with "command <name> failed: " followed by what().
    throw std::runtime_error("boom");
  };
  auto a = h.call("validate_file", {{"path", "/a"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "command validate_file failed: boom");
}
