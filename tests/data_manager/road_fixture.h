#pragma once
// The data manager against the local dealing server in-process: a logged-on
// session of its own, views on a message loop of their own, a clock the
// test moves, and settled-trades views whose query (73) the dealer answers
// with two rows unless a test scripts otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "data/account_cache_folder.h"
#include "data/data_manager.h"
#include "data/session_reconnector.h"
#include "data/tasks/settled_task.h"
#include "data/tasks/task_params.h"
#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace roadtest {

constexpr int kTimeout = 5000;

inline const char* kData = R"(
account 1001 secret number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
row 73 ID=501 INSTRUMENT=1 LOTS=2 BUYSELL=B OPENRATE=1.2 CLOSERATE=1.21 PL=200
row 73 ID=502 INSTRUMENT=1 LOTS=1 BUYSELL=S OPENRATE=1.3 CLOSERATE=1.29 PL=100
)";

inline dealer::DealerData Data(const std::string& extra = {}) {
  std::string error;
  auto data = dealer::ParseDealerData(std::string(kData) + extra, error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : dealer::DealerData{};
}

// The rows of the settled table a view was sent.
inline int SettledRows(platform::ui::UINT, platform::ui::LPARAM lparam) {
  return static_cast<int>(view_msg::TableOf<QueryResponse::SETTLED>(lparam)->size());
}

// A settled-trades key for the period from `from` till today, with its own
// instrument filter (which does not decide the sharing).
inline ViewTaskKey SettledKey(const OleDateTime& from = OleDateTime(2009, 3, 1, 0, 0, 0), std::vector<int> ids = {}) {
  Npp_SettledParams params;
  params.filter().Period().SetFrom(from);
  if (!ids.empty()) params.filter().Instruments().SetIds(std::move(ids));
  return ViewTaskKey(params, task_kind::kSettled);
}

class Road : public ::testing::Test {
 protected:
  explicit Road(const std::string& extra = {}) : server(Data(extra)) {}

  void SetUp() override {
    previousDialogs = platform::ui::SetDialogHandler(dialogs);
    ASSERT_TRUE(server.Start());
    reconnector.address = platform::net::kLoopback;
    reconnector.port = server.Port();
    reconnector.timeoutMs = kTimeout;
    reconnector.login = "1001";
    reconnector.password = "secret";
    ASSERT_TRUE(session.SetServer(reconnector.address, reconnector.port, kTimeout));
    ASSERT_TRUE(session.Logon("1001", "secret", 0, nullptr));
    SetCacheLogin("1001");
  }
  void TearDown() override {
    manager.Shutdown();
    session.Disconnect();
    loop->Stop();
    platform::ui::SetDialogHandler(previousDialogs);
    SetCacheLogin("");
  }

  std::unique_ptr<testsupport::RecordingView> View() {
    return std::make_unique<testsupport::RecordingView>(loop, SettledRows);
  }
  // Requests the dealer received: numbered queries of that number, or
  // commands of that id.
  int Queries(std::uint32_t number) const {
    const auto requests = server.Requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const dealer::ReceivedRequest& r) { return r.queryNumber == number; }));
  }
  int Commands(std::uint32_t id) const {
    const auto requests = server.Requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const dealer::ReceivedRequest& r) { return r.commandId == id; }));
  }
  // Runs passes on this thread until `done` or the time is up.
  template <class Done>
  bool PassUntil(Done done, int passes = 100) {
    for (int i = 0; i < passes && !done(); ++i) manager.Run();
    return done();
  }
  SettledTask* Settled(std::size_t index = 0) { return dynamic_cast<SettledTask*>(manager.Tasks().at(index)); }

  testsupport::ScopedHome home;  // a CACHE folder of the test's own
  dealer::Dealer server;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previousDialogs;
  SessionManager session;
  SessionReconnector reconnector;
  std::shared_ptr<ManualDataClock> clock = std::make_shared<ManualDataClock>();
  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
  DataManager manager{clock, &session};
};

}  // namespace roadtest
