// A download and a name's look-up are waits for a server: each reports
// itself before it begins, so that one made on the window's thread, or on
// a worker the window waits for without a window that says so, is told (the
// suites fail the test) however its answer comes. A dotted address asks
// nobody; a log never sees the download's credentials.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/http/http_get.h"
#include "platform/net/address.h"
#include "tests/support/test_support.h"

namespace {

void Download() {
  platform::http::Request request;
  request.url = "http://user:secret@127.0.0.1:9/update/ip.xml";  // refused at once
  request.timeout = std::chrono::milliseconds(2000);
  platform::http::Get(request, [](std::string_view) { return true; });
}

TEST(NetworkWaits, DownloadsAndLookUpsMadeForTheWindowsThreadAreTold) {
  using testsupport::WaitPlace;
  const struct Case {
    const char* name;
    WaitPlace where;
    std::function<void()> wait;
    const char* told;  // null: nothing
  } cases[] = {
      {"a download on the window's thread", WaitPlace::kWindowThread, Download,
       "a download of http://127.0.0.1:9/update/ip.xml on the window's thread"},
      {"a download on a worker the window waits for", WaitPlace::kWorkerTheWindowWaitsFor, Download,
       "a download of http://127.0.0.1:9/update/ip.xml for the window's thread"},
      {"a download on a worker", WaitPlace::kWorker, Download, nullptr},
      {"a look-up on the window's thread", WaitPlace::kWindowThread, [] { platform::net::ResolveIPv4("localhost"); },
       "a look-up of the name localhost on the window's thread"},
      {"a look-up that can be ended, on the window's thread", WaitPlace::kWindowThread,
       [] { platform::net::ResolveIPv4("localhost", [] { return false; }); },
       "a look-up of the name localhost on the window's thread"},
      {"a look-up on a worker", WaitPlace::kWorker, [] { platform::net::ResolveIPv4("localhost"); }, nullptr},
      {"a dotted address", WaitPlace::kWindowThread, [] { platform::net::ResolveIPv4("127.0.0.1"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testsupport::WaitsTold(c.where, false, c.wait),
              c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
}

}  // namespace
