// Replies the loopback web folders never give (chunked bodies, interim
// replies, a connection kept open after the body, redirects), each canned
// byte for byte, through platform::http::Get: what the receiver gets, the
// outcome and the status; and servers that keep sending anything but body,
// which must still end at the time-out, the byte bound or a cancel.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "foundation/http_session.h"
#include "platform/http/http_get.h"
#include "tests/support/canned_http_server.h"

namespace {

using platform::http::Outcome;

using CannedServer = testsupport::CannedHttpServer;

TEST(PlainHttp, CannedRepliesGiveTheirBodyOutcomeAndStatus) {
  struct Case {
    const char* what;
    std::string path;
    CannedServer::Reply reply;
    Outcome outcome;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"chunked, with an extension and a trailer", "/chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\nX-Sum: 1\r\n\r\n",
        true},
       Outcome::Complete, 200, "hello, world"},
      {"chunked, a trailer line that never ends", "/endless-trailer",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" + std::string(70000, 'X'), true},
       Outcome::ReadFailed, 200, "ok"},
      {"chunked, broken off in a chunk", "/chunked-cut",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc"}, Outcome::ReadFailed, 200,
       "helloabc"},
      {"interim reply, then a length on a connection kept open", "/continue",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", true}, Outcome::Complete,
       200, "body"},
      {"no length: up to the close", "/close", {"HTTP/1.0 200 OK\r\n\r\nto the end"}, Outcome::Complete, 200,
       "to the end"},
      {"shorter than its length", "/short", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfive!"},
       Outcome::ReadFailed, 200, "five!"},
      {"no content", "/none", {"HTTP/1.1 204 No Content\r\n\r\n", true}, Outcome::Complete, 204, ""},
      {"an error page is a body like any", "/missing",
       {"HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\n<!-- 404"}, Outcome::Complete, 404, "<!-- 404"},
      {"redirect, followed", "/moved", {"HTTP/1.1 302 Found\r\nLocation: /chunked\r\nContent-Length: 3\r\n\r\nxyz"},
       Outcome::Complete, 200, "hello, world"},
      {"no reply at all", "/silent", {""}, Outcome::OpenFailed, 0, ""},
  };
  std::map<std::string, CannedServer::Reply> replies;
  for (const Case& c : cases) replies[c.path] = c.reply;
  CannedServer server(replies);
  ASSERT_GT(server.Port(), 0);
  for (const Case& c : cases) {
    platform::http::Request request;
    request.url = server.Url(c.path);
    request.timeout = std::chrono::milliseconds(5000);
    std::string body;
    long opened = -1;
    const platform::http::Result result = platform::http::Get(
        request,
        [&body](std::string_view bytes) {
          body += bytes;
          return true;
        },
        [&opened](long status) { opened = status; });
    EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(body, c.body) << c.what;
    EXPECT_EQ(result.bytes, c.body.size()) << c.what;
    if (c.outcome != Outcome::OpenFailed) {
      EXPECT_EQ(opened, c.status) << c.what;
    }
  }
}

TEST(PlainHttp, TheServerIsAskedForThePathAndQueryWithoutTheFragment) {
  std::map<std::string, CannedServer::Reply> replies;
  replies["/update/ip.xml?v=2"] = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  CannedServer server(replies);
  platform::http::Request request;
  request.url = server.Url("/update/ip.xml?v=2#top");
  request.user_agent = "Corvant Pro";
  std::string body;
  const auto result = platform::http::Get(request, [&body](std::string_view bytes) {
    body += bytes;
    return true;
  });
  EXPECT_EQ(result.outcome, Outcome::Complete) << result.error;
  EXPECT_EQ(body, "ok");
  EXPECT_EQ(server.Paths(), std::vector<std::string>{"/update/ip.xml?v=2"});
}

// What one guarded fetch gave.
struct Fetched {
  platform::http::Result result;
  std::string body;
};

// The fetch on a thread of its own: one that does not end within a long
// while is a failure, and the server then cuts it off so that the test ends.
Fetched FetchGuarded(CannedServer& server, const platform::http::Request& request, const std::string& what) {
  auto fetch = std::async(std::launch::async, [&request] {
    Fetched got;
    got.result = platform::http::Get(request, [&got](std::string_view bytes) {
      got.body += bytes;
      return true;
    });
    return got;
  });
  if (fetch.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << what << ": still running";
    server.CutAll();
  }
  return fetch.get();
}

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Replies that never end, or end only after far more bytes than body.
std::map<std::string, CannedServer::Reply> EndlessReplies() {
  using namespace std::chrono_literals;
  std::map<std::string, CannedServer::Reply> r;
  r["/interim"] = {"", false, "HTTP/1.1 100 Continue\r\n\r\n", -1};
  r["/interim-slow"] = {"", false, "HTTP/1.1 100 Continue\r\n\r\n", -1, 40ms};
  r["/trailers"] = {kChunked + "2\r\nok\r\n0\r\n", false, "X-Pad: 0123456789\r\n", -1};
  r["/trailers-slow"] = {kChunked + "2\r\nok\r\n0\r\n", false, "X-Pad: 1\r\n", -1, 40ms};
  r["/zeros"] = {kChunked, false, std::string(4000, '0') + "1\r\nx\r\n", -1};
  r["/extension"] = {kChunked, false, "1;" + std::string(3990, 'e') + "\r\nx\r\n", -1};
  r["/size-line-slow"] = {kChunked + "1;", false, "e", -1, 40ms};
  r["/one-byte-chunks"] = {kChunked, false, "1\r\nx\r\n", -1};
  r["/one-byte-chunks-200000"] = {kChunked, true, "1\r\nx\r\n", 200000, {}, "0\r\n\r\n"};
  return r;
}

TEST(PlainHttp, ServersThatKeepSendingAnythingButBodyEndAtTheirDeadlineOrByteBound) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::string path;
    std::chrono::milliseconds timeout;
    std::uint64_t maxRead;
    Outcome outcome;
    std::string error;  // a part of the error text
    std::size_t body;   // 'x' bytes received, at most (all of them for a complete body)
    std::string exactBody = {};
    // A fast machine may reach the read bound before the deadline: either
    // end is an end.
    bool boundMayComeFirst = false;
  };
  const std::uint64_t unbounded = platform::http::Request::kDefaultMaxReadBytes;
  const Case cases[] = {
      {"interim replies without end", "/interim", 1000ms, unbounded, Outcome::OpenTimedOut, "no final reply", 0, {},
       true},
      {"interim replies without end, bounded", "/interim", 60000ms, 256 << 10, Outcome::OpenFailed, "longer than", 0},
      {"interim replies trickling", "/interim-slow", 1000ms, unbounded, Outcome::OpenTimedOut, "no final reply", 0},
      {"trailer lines without end", "/trailers", 60000ms, unbounded, Outcome::ReadFailed, "trailer too long", 0, "ok"},
      // The header and the body come at once, then a trailer line every
      // 40 ms: the wait for the body's end is not restarted by them. The
      // time-out is long enough for a loaded machine to deliver the header
      // within it.
      {"trailer lines trickling", "/trailers-slow", 3000ms, unbounded, Outcome::ReadTimedOut, "trailer", 0, "ok"},
      {"size lines of leading zeros", "/zeros", 60000ms, 256 << 10, Outcome::ReadFailed, "longer than", 70},
      {"size lines with a long extension", "/extension", 60000ms, 256 << 10, Outcome::ReadFailed, "longer than", 70},
      {"a size line trickling", "/size-line-slow", 3000ms, unbounded, Outcome::ReadTimedOut, "stopped sending", 0},
      {"one-byte chunks without end", "/one-byte-chunks", 60000ms, 256 << 10, Outcome::ReadFailed, "longer than",
       (256 << 10) / 6 + 1},
      {"200000 one-byte chunks", "/one-byte-chunks-200000", 60000ms, 4 << 20, Outcome::Complete, "", 200000,
       std::string(200000, 'x')},
  };
  CannedServer server(EndlessReplies());
  ASSERT_GT(server.Port(), 0);
  for (const Case& c : cases) {
    platform::http::Request request;
    request.url = server.Url(c.path);
    request.timeout = c.timeout;
    request.max_read_bytes = c.maxRead;
    const Fetched got = FetchGuarded(server, request, c.what);
    const bool boundFirst = c.boundMayComeFirst && got.result.outcome == Outcome::OpenFailed &&
                            got.result.error.find("longer than") != std::string::npos;
    if (!boundFirst) {
      EXPECT_EQ(got.result.outcome, c.outcome) << c.what << ": " << got.result.error;
      EXPECT_NE(got.result.error.find(c.error), std::string::npos) << c.what << ": " << got.result.error;
    }
    if (!c.exactBody.empty()) {
      EXPECT_TRUE(got.body == c.exactBody) << c.what << ": " << got.body.size() << " bytes";
    } else {
      EXPECT_EQ(got.body, std::string(got.body.size(), 'x')) << c.what;
      EXPECT_LE(got.body.size(), c.body) << c.what;
    }
    EXPECT_EQ(got.result.bytes, got.body.size()) << c.what;
  }
}

TEST(PlainHttp, ACancelEndsAFetchWhateverTheServerKeepsSending) {
  const std::map<std::string, CannedServer::Reply> replies = EndlessReplies();
  CannedServer server(replies);
  ASSERT_GT(server.Port(), 0);
  for (const char* path : {"/interim", "/interim-slow", "/trailers", "/trailers-slow", "/zeros", "/extension",
                           "/size-line-slow", "/one-byte-chunks"}) {
    // Cancelled once the server has begun what it repeats; nothing else
    // would end the fetch within the test.
    const std::uint64_t head = replies.at(path).bytes.size();
    platform::http::Request request;
    request.url = server.Url(path);
    request.timeout = std::chrono::milliseconds(60000);
    request.cancelled = [&server, path, head] { return server.SentFor(path) > head; };
    const Fetched got = FetchGuarded(server, request, path);
    EXPECT_EQ(got.result.outcome, Outcome::Aborted) << path << ": " << got.result.error;
    EXPECT_EQ(got.result.error, "cancelled") << path;
  }
}

TEST(PlainHttp, TheWholeExchangeLimitHoldsForAServerThatNeverPauses) {
  // Each wait is far longer than the test; the whole exchange is not. Through
  // libcurl as well: the canned server serves as the proxy.
  using namespace std::chrono_literals;
  std::map<std::string, CannedServer::Reply> replies = EndlessReplies();
  replies["/trickle"] = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", false, "x", -1, 40ms};
  CannedServer server(replies);
  ASSERT_GT(server.Port(), 0);
  for (const bool proxied : {false, true})
    for (const char* path : {"/interim-slow", "/trailers-slow", "/trickle"}) {
      const std::string what = std::string(path) + (proxied ? " through a proxy" : "");
      platform::http::Request request;
      request.url = proxied ? std::string("http://web.example") + path : server.Url(path);
      if (proxied) request.proxy = platform::http::Proxy{"127.0.0.1", static_cast<std::uint16_t>(server.Port())};
      request.timeout = 60000ms;
      request.total_timeout = 300ms;
      const Fetched got = FetchGuarded(server, request, what);
      EXPECT_TRUE(got.result.TimedOut()) << what << ": " << got.result.error;
      EXPECT_NE(got.result.error.find("the exchange took longer than 300 ms"), std::string::npos)
          << what << ": " << got.result.error;
    }
}

TEST(PlainHttp, ADownloadBoundsAllItReadsByItsBodyLimit) {
  // Padded size lines: 4000 bytes of the server's for one byte of body. The
  // body limit of 16 KiB is never reached; the bytes read are bounded all
  // the same, by the limit twice and the allowance for headers and framing.
  CannedServer server(EndlessReplies());
  ASSERT_GT(server.Port(), 0);
  HttpSession session(false, "Corvant Pro");
  session.SetBodyLimit(16 << 10);
  std::optional<std::optional<HttpChunkList>> chunks;
  auto fetch = std::async(std::launch::async, [&] { return session.Get(server.Url("/zeros"), 60000, 1024); });
  if (fetch.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "still running";
    server.CutAll();
  }
  const std::optional<HttpChunkList> got = fetch.get();
  EXPECT_TRUE(session.Failed());
  EXPECT_FALSE(session.TimedOut());
  EXPECT_NE(session.LastError().find("longer than " + std::to_string(2 * (16 << 10) + HttpSession::kFramingAllowance)),
            std::string::npos)
      << session.LastError();
  ASSERT_TRUE(got);
  EXPECT_LT(ChunkListTotal(*got), 16u << 10);
}

}  // namespace
