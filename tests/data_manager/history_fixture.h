#pragma once
// History downloads against the loopback charts folder: a program folder of
// the test's own (HISTORY, DB, "log.txt"), a bar repository in it, the
// charts folder served by the dealer's web server, EUR/USD as instrument 1,
// a notify window that records what it is sent, and scripted boxes. Every
// download task has ended before the fixture goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/bars/bar_store.h"
#include "data/bars_repository.h"
#include "data/bars_retrieve_thread.h"
#include "data/client_data.h"
#include "data/data_clock.h"
#include "data/history_download.h"
#include "data/rates_archive.h"
#include "data/tasks/download_messages.h"
#include "data/tasks/view_messages.h"
#include "foundation/log.h"
#include "platform/paths/paths.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/web/web_server.h"

namespace historytest {

constexpr int kWait = 10000;

// Bar lines of an archive: every six hours of the first 28 days of the
// months [firstMonth, endMonth) of a year.
inline std::string BarLines(int year, int firstMonth, int endMonth, int hourStep = 6) {
  std::string text;
  for (int month = firstMonth; month < endMonth; ++month)
    for (int day = 1; day <= 28; ++day)
      for (int hour = 0; hour < 24; hour += hourStep)
        text += std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + "," +
                (hour < 10 ? "0" : "") + std::to_string(hour) + "00,1.5,1.6,1.4,1.55,10\r\n";
  return text;
}

inline std::int32_t Time(int y, int m, int d, int h = 0) { return Gpp_LocalToTime(y, m, d, h, 0, 0); }

// What a notify window's message carried: the byte count of WM_USER+211,
// the length of the address of WM_USER+212 and +214.
inline int DownloadBytes(platform::ui::UINT message, platform::ui::LPARAM lparam) {
  if (message == view_msg::kDownloadOpened || message == view_msg::kDownloadEnded) {
    const auto* request = view_msg::PayloadOf<view_msg::DownloadRequest>(lparam);
    return request ? static_cast<int>(request->url.size()) : -1;
  }
  return message == view_msg::kDownloadBytes ? static_cast<int>(lparam) : -1;
}

// The charts folder on loopback, made the program's, with EUR/USD as
// instrument 1, "log.txt" started afresh, and scripted boxes.
class ChartsWeb {
 protected:
  void StartWeb() {
    ClientData::instance().Instruments().Replace({Instrument(1, "EUR/USD")});
    std::filesystem::create_directories(charts.path());
    web.AddFolder("/charts/", charts.path());
    ASSERT_TRUE(web.Start());
    previousFolders = WebFolders::Current();
    WebFolders folders = previousFolders;
    ASSERT_TRUE(folders.SetChartsFolder(web.Url("/charts/")));
    WebFolders::SetCurrent(folders);
    LogFile::instance().Restart();  // "log.txt" of this test's program folder
  }
  // After every download and retrieve has ended.
  void StopWeb() {
    EXPECT_TRUE(HistoryDownloadTask::Alive().waitForNone(kWait)) << "a download task is still running";
    EXPECT_TRUE(BarsRetrieveThread::Alive().waitForNone(kWait));
    web.Stop();
    WebFolders::SetCurrent(previousFolders);
    ClientData::instance().Instruments().Clear();
    LogFile::instance().Restart();
  }

  static Npp_Instrument Instrument(int id, const char* name) {
    Npp_Instrument i(id);
    i.m_currency = name;
    return i;
  }
  // An archive in the charts folder.
  void Publish(const std::string& name, int year, int firstMonth, int endMonth, int hourStep = 6) {
    ASSERT_TRUE(WriteRatesArchive(charts.path() / name, "bars.txt", BarLines(year, firstMonth, endMonth, hourStep)));
  }
  // The files asked of the charts folder, in the order asked.
  std::vector<std::string> Asked() const {
    std::vector<std::string> names;
    for (const auto& r : web.Requests()) names.push_back(r.path.substr(r.path.rfind('/') + 1));
    return names;
  }
  std::string Log() const { return testsupport::ReadFile(platform::paths::ProgramFolder() / "log.txt"); }
  std::filesystem::path History(const std::string& name) const { return platform::paths::HistoryFolder() / name; }
  std::string Url(const std::string& name) const { return web.Url("/charts/" + name); }

  testsupport::ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
  testsupport::ScopedEnv noProxyUpper{"NO_PROXY", "127.0.0.1,localhost"};
  testsupport::TempDir charts;
  dealer::WebServer web;
  WebFolders previousFolders;
};

class HistoryDownloads : public ::testing::Test, protected ChartsWeb {
 protected:
  void SetUp() override {
    previousDialogs = platform::ui::SetDialogHandler(dialogs);
    StartWeb();
    context.repository = &repository;
    context.session = &session;
    context.clock = clock.get();
  }
  void TearDown() override {
    gate->cancel();
    StopWeb();
    loop->Stop();
    platform::ui::SetDialogHandler(previousDialogs);
  }

  // A store of gaps [from, to) (to 0: up to now).
  static std::unique_ptr<Gpp_BarStore> Gaps(int period, std::vector<std::pair<std::int32_t, std::int32_t>> ranges) {
    auto store = std::make_unique<Gpp_BarStore>(period);
    for (const auto& [from, to] : ranges) store->addBlock(std::make_unique<Gpp_BarBlock>(from, to));
    return store;
  }
  // Plans the store's archives and waits until every task has finished.
  HandleArray PlanAndWait(const Gpp_BarStore& store, int period = 60) {
    HandleArray events = HistoryDownloadPlanner::instance().plan(store, 1, period, view->handle(), gate, context);
    for (const auto& event : events) EXPECT_TRUE(event->Wait(kWait));
    EXPECT_TRUE(HistoryDownloadTask::Alive().waitForNone(kWait));
    return events;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& r : dialogs->Records()) texts.push_back(r.text);
    return texts;
  }
  std::vector<platform::ui::UINT> MessageIds() const {
    std::vector<platform::ui::UINT> ids;
    for (const auto& m : view->Messages()) ids.push_back(m.message);
    return ids;
  }

  testsupport::ScopedHome home;
  Npp_BarsRepository repository;  // in the DB folder of the home above
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previousDialogs;
  SessionManager session;  // never connected: the server's date is the clock's
  std::shared_ptr<ManualDataClock> clock = std::make_shared<ManualDataClock>(Time(2008, 8, 1, 12));
  HistoryDownloadContext context;
  std::shared_ptr<HistoryDownloadGate> gate = std::make_shared<HistoryDownloadGate>();
  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
  std::unique_ptr<testsupport::RecordingView> view = std::make_unique<testsupport::RecordingView>(loop, DownloadBytes);
};

}  // namespace historytest
