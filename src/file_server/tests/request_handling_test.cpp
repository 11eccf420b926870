/*
 * Sends raw HTTP requests over real loopback sockets to a running server and compares status
 * lines, headers and bodies with what a ten-byte file must produce. The tests pin down the exact
 * response bytes and which Range forms are honored, clamped, ignored or refused. They also cover
 * how methods and request targets are matched, and that each request opens the registered path
 * again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server_fixture.hpp"

namespace kelvora::file_server::testing {
namespace {

// Written out here rather than taken from the server, so that a change to the
// server's block shows up.
const std::string kCors =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Range\r\n"
    "Access-Control-Expose-Headers: Content-Range, Content-Length, Accept-Ranges\r\n"
    "Connection: close\r\n";

const std::string kTenBytes = "0123456789";

TEST_F(FileServerTest, ResponsesAreExactToTheByte) {
  // Guards kCors itself: an accidental edit to the block here changes this count before it can
  // spoil the byte-for-byte comparisons below.
  ASSERT_EQ(kCors.size(), 215u);
  std::string token = register_path(dir_.write_file("ten.bin", kTenBytes));

  EXPECT_EQ(get(token).raw, "HTTP/1.1 200 OK\r\n" + kCors +
                                "Content-Type: application/octet-stream\r\nContent-Length: 10\r\n"
                                "Accept-Ranges: bytes\r\n\r\n0123456789");
  EXPECT_EQ(get(token, "Range: bytes=2-5\r\n").raw,
            "HTTP/1.1 206 Partial Content\r\n" + kCors +
                "Content-Type: application/octet-stream\r\nContent-Length: 4\r\n"
                "Content-Range: bytes 2-5/10\r\nAccept-Ranges: bytes\r\n\r\n2345");
  EXPECT_EQ(get(token, "Range: bytes=10-\r\n").raw,
            "HTTP/1.1 416 Range Not Satisfiable\r\n" + kCors + "Content-Range: bytes */10\r\n\r\n");
  // An unregistered token of the right length gets a bare 404 that carries only the shared header
  // block.
  EXPECT_EQ(get("nosuchtokenxxxxxxxxxxxxx").raw, "HTTP/1.1 404 Not Found\r\n" + kCors + "\r\n");
  // OPTIONS is answered with 204 whatever the target, and an HTTP/1.0 request still gets an
  // HTTP/1.1 status line.
  EXPECT_EQ(request("OPTIONS /whatever HTTP/1.0\r\n\r\n").raw,
            "HTTP/1.1 204 No Content\r\n" + kCors + "\r\n");
}

// One request against the ten-byte file and the status, Content-Range and body it must produce.
struct RangeCase {
  std::string method;
  std::string headers;  // header lines, each ending in CR LF
  std::string status;
  std::string content_range;  // empty: no such header
  std::string body;
};

TEST_F(FileServerTest, RangesOfATenByteFile) {
  std::string token = register_path(dir_.write_file("ten.bin", kTenBytes));
  // The table fixes these rules. An end past the file is clamped (5-100 gives 5-9), and a suffix
  // longer than the file gives the whole file. "-0" and a reversed range such as 6-2 are refused.
  // A list of ranges is answered as one 206 for the whole file, and a start that does not parse
  // reads as 0. The unit must be exactly "bytes", while the header name may be in any case. A
  // header line that begins with a space is not taken as Range.
  const std::vector<RangeCase> cases = {
      {"GET", "", "200 OK", "", "0123456789"},
      {"HEAD", "", "200 OK", "", ""},
      {"GET", "Range: bytes=0-\r\n", "206 Partial Content", "bytes 0-9/10", "0123456789"},
      {"GET", "Range: bytes=2-5\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"GET", "Range: bytes=5-100\r\n", "206 Partial Content", "bytes 5-9/10", "56789"},
      {"GET", "Range: bytes=10-\r\n", "416 Range Not Satisfiable", "bytes */10", ""},
      {"GET", "Range: bytes=-3\r\n", "206 Partial Content", "bytes 7-9/10", "789"},
      {"GET", "Range: bytes=-30\r\n", "206 Partial Content", "bytes 0-9/10", "0123456789"},
      {"GET", "Range: bytes=-0\r\n", "416 Range Not Satisfiable", "bytes */10", ""},
      {"GET", "Range: bytes=6-2\r\n", "416 Range Not Satisfiable", "bytes */10", ""},
      {"GET", "Range: bytes=0-1,5-6\r\n", "206 Partial Content", "bytes 0-9/10", "0123456789"},
      {"GET", "Range: bytes=x-3\r\n", "206 Partial Content", "bytes 0-3/10", "0123"},
      {"GET", "Range: bytes= 2-5\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"HEAD", "Range: bytes=2-5\r\n", "206 Partial Content", "bytes 2-5/10", ""},
      {"GET", "Range: items=0-1\r\n", "200 OK", "", "0123456789"},
      {"GET", "Range: BYTES=0-1\r\n", "200 OK", "", "0123456789"},
      {"GET", "RANGE: bytes=2-5\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"GET", "range: bytes=2-5\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"GET", " Range: bytes=2-5\r\n", "200 OK", "", "0123456789"},
      // Beyond the common forms: signs, numbers too large for 64 bits, the
      // last of several Range lines, bare line feeds, no space after the colon.
      {"GET", "Range: bytes=+2-+5\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"GET", "Range: bytes=-+3\r\n", "206 Partial Content", "bytes 7-9/10", "789"},
      {"GET", "Range: bytes=3-99999999999999999999\r\n", "206 Partial Content", "bytes 3-9/10",
       "3456789"},
      {"GET", "Range: bytes=99999999999999999999-\r\n", "206 Partial Content", "bytes 0-9/10",
       "0123456789"},
      {"GET", "Range: bytes=-\r\n", "206 Partial Content", "bytes 0-9/10", "0123456789"},
      {"GET", "Range: bytes=1-1\r\nRange: bytes=4-4\r\n", "206 Partial Content", "bytes 4-4/10",
       "4"},
      {"GET", "Range:bytes=8-\n", "206 Partial Content", "bytes 8-9/10", "89"},
      {"GET", "Range: bytes=2-5 \t\r\n", "206 Partial Content", "bytes 2-5/10", "2345"},
      {"GET", "Range: bytes=2\r\n", "206 Partial Content", "bytes 2-9/10", "23456789"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.method + " " + c.headers);
    // Each case is its own connection: the request line, the case's header lines, then the blank
    // line that ends the head.
    Response r = request(c.method + " /" + token + " HTTP/1.1\r\n" + c.headers + "\r\n");
    EXPECT_EQ(r.status_line, "HTTP/1.1 " + c.status);
    if (c.content_range.empty()) {
      EXPECT_EQ(r.headers.count("Content-Range"), 0u);
    } else {
      EXPECT_EQ(r.headers["Content-Range"], c.content_range);
    }
    // A 416 answer must carry no Content-Length. HEAD answers are not checked for it here, because
    // the next test covers them.
    if (c.status.starts_with("416")) {
      EXPECT_EQ(r.headers.count("Content-Length"), 0u);
    } else if (c.method == "GET") {
      EXPECT_EQ(r.headers["Content-Length"], std::to_string(c.body.size()));
    }
    EXPECT_EQ(r.body, c.body);
  }
}

// HEAD announces the length a GET would send, 10 for the whole file and 4 for bytes 2 to 5, and
// sends no body byte.
TEST_F(FileServerTest, HeadAnnouncesTheLengthWithoutABody) {
  std::string token = register_path(dir_.write_file("ten.bin", kTenBytes));
  Response whole = request("HEAD /" + token + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(whole.headers["Content-Length"], "10");
  EXPECT_EQ(whole.body, "");
  Response part = request("HEAD /" + token + " HTTP/1.1\r\nRange: bytes=2-5\r\n\r\n");
  EXPECT_EQ(part.headers["Content-Length"], "4");
  EXPECT_EQ(part.body, "");
}

TEST_F(FileServerTest, EmptyFile) {
  std::string token = register_path(dir_.write_file("empty.bin", ""));
  Response whole = get(token);
  EXPECT_EQ(whole.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(whole.headers["Content-Length"], "0");
  EXPECT_EQ(whole.body, "");
  for (std::string range : {"bytes=0-", "bytes=-1", "bytes=0-0", "bytes=-", "bytes=5-2"}) {
    SCOPED_TRACE(range);
    Response r = get(token, "Range: " + range + "\r\n");
    EXPECT_EQ(r.status_line, "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_EQ(r.headers["Content-Range"], "bytes */0");
    EXPECT_EQ(r.body, "");
  }
}

// Only the exact upper-case "OPTIONS" gets 204; any other method, lower-case "options" included,
// is served like GET. Leading slashes are skipped and runs of whitespace split the line. A missing
// version or line end is accepted. A query, a fragment, an absolute URL or an empty target makes
// the token unmatched and gives 404.
TEST_F(FileServerTest, MethodsAndTargets) {
  std::string token = register_path(dir_.write_file("ten.bin", kTenBytes));
  struct Case {
    std::string request;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"OPTIONS /" + token + " HTTP/1.1\r\n\r\n", "204 No Content"},
      {"OPTIONS * HTTP/1.1\r\n\r\n", "204 No Content"},
      {"OPTIONS\r\n\r\n", "204 No Content"},
      {"options /" + token + " HTTP/1.1\r\n\r\n", "200 OK"},
      {"POST /" + token + " HTTP/1.1\r\n\r\n", "200 OK"},
      {"BREW /" + token + " HTTP/1.1\r\n\r\n", "200 OK"},
      {"GET ///" + token + " HTTP/1.1\r\n\r\n", "200 OK"},
      {"GET " + token + " HTTP/1.1\r\n\r\n", "200 OK"},
      {"GET   /" + token + "\tHTTP/1.1\r\n\r\n", "200 OK"},
      {"GET\xC2\xA0/" + token + " HTTP/1.1\r\n\r\n", "200 OK"},  // no-break space splits too
      {"GET /" + token + "\r\n\r\n", "200 OK"},
      {"GET /" + token, "200 OK"},  // the stream ends the request
      {"GET /" + token + "?x=1 HTTP/1.1\r\n\r\n", "404 Not Found"},
      {"GET /" + token + "#top HTTP/1.1\r\n\r\n", "404 Not Found"},
      {"GET /" + std::string(token.size(), 'A') + " HTTP/1.1\r\n\r\n", "404 Not Found"},
      {"GET http://127.0.0.1/" + token + " HTTP/1.1\r\n\r\n", "404 Not Found"},
      {"GET / HTTP/1.1\r\n\r\n", "404 Not Found"},
      {"GET\r\n\r\n", "404 Not Found"},
      {"", "404 Not Found"},  // connects and closes without a byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Response r = request(c.request);
    EXPECT_EQ(r.status_line, "HTTP/1.1 " + c.status);
    if (c.status.starts_with("200")) {
      EXPECT_EQ(r.body, kTenBytes);
    } else {
      EXPECT_EQ(r.body, "");
    }
  }
  std::string upper = token;
  // Works because every token letter is lower case, so each one maps to its capital.
  for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
  // Tokens are matched case-sensitively.
  EXPECT_EQ(get(upper).status_line, "HTTP/1.1 404 Not Found");
}

TEST_F(FileServerTest, EachRequestOpensThePathAfresh) {
  std::filesystem::path path = dir_.path() / "later.bin";
  std::string token = register_path(path.string());
  // Starts capturing before the first request, so the 404s for a missing path and for a directory
  // must log nothing at all.
  StderrCapture captured;

  EXPECT_EQ(get(token).status_line, "HTTP/1.1 404 Not Found");  // not there yet
  dir_.write_file("later.bin", "first");
  // The token was registered before the file existed; the path is resolved only when a request
  // arrives.
  EXPECT_EQ(get(token).body, "first");
  dir_.write_file("later.bin", "second version");
  EXPECT_EQ(get(token).body, "second version");
  std::filesystem::remove(path);
  EXPECT_EQ(get(token).status_line, "HTTP/1.1 404 Not Found");
  std::filesystem::create_directory(path);  // a directory is not a file to serve
  EXPECT_EQ(get(token).status_line, "HTTP/1.1 404 Not Found");

  // Waits for every connection thread to end, so any error line they would write is already in the
  // capture.
  ASSERT_TRUE(server_idle());
  EXPECT_EQ(captured.text(), "");
}

TEST_F(FileServerTest, RelativePathsFollowTheWorkingDirectory) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  // Registered as written, before the file exists; the test expects it to resolve against the
  // working directory at request time.
  std::string token = register_path("./relative.bin");
  dir_.write_file("relative.bin", "here");
  Response r = get(token);
  // Restored before the fixture removes dir_, so later tests do not run inside a deleted
  // directory.
  std::filesystem::current_path(previous);
  EXPECT_EQ(r.body, "here");
}

}  // namespace
}  // namespace kelvora::file_server::testing
