// The rates task under a fast stream: a server of the test's own writes 1000
// rates messages at once to a real trading connection; one dispatch of the
// rates task takes them all, in arrival order, and each still goes down the
// whole rates road: the fresh-rates broadcast sees every message, a live
// chart's bar gets the high and low of every tick, and the rates windows
// hear of the pass once, with every tick before the cumulative table, so an
// alert crossed only by a tick in the middle fires, and fires once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "data/data_manager.h"
#include "data/record_writer.h"
#include "data/tasks/chart_task.h"
#include "data/tasks/rates_task.h"
#include "platform/net/address.h"
#include "platform/net/tcp_socket.h"
#include "protocol/frame_codec.h"
#include "protocol/session_manager.h"
#include "tests/data/fake_task.h"
#include "tests/support/recording_view.h"
#include "trading/core/price_alerts.h"

namespace {

using QueryResponse::TICK;
namespace net = platform::net;

constexpr int kMessages = 1000;
constexpr int kSpike = 400;  // the one message whose bid of instrument 1 is far above the others
constexpr int kDip = 700;    // the one whose bid is far below

double StreamPips(int) { return 0.0001; }

// The day of the stream: every tick falls in its one daily bar.
OleDateTime StreamTime(int message) { return OleDateTime(OleDateTime(2009, 3, 4, 12, 0, 0).GetDays() + message / 86400000.0); }

double Bid(int message) {
  if (message == kSpike) return 1.2000;
  if (message == kDip) return 1.0500;
  return 1.1000 + (message % 7) * 0.0001;
}

// Message k: instrument 1 at Bid(k), instrument 2 at 1.5 + k pips, both at
// the message's time; as framed bytes on the wire.
std::string StreamFrame(int message) {
  Npp_Table<TICK> ticks;
  for (int id : {1, 2}) {
    TICK tick;
    tick.InstrumentId = id;
    tick.Time = StreamTime(message);
    tick.Bid = id == 1 ? Bid(message) : 1.5 + message * 0.0001;
    tick.Ask = tick.Bid + 0.0003;
    ticks.pushBack(tick);
  }
  CCommand<ctResponse, cmdRates> reply;
  reply.SetRequestId(kRatesStreamId);
  EXPECT_TRUE(WriteRatesReply(ticks, &StreamPips, reply));
  CIOBufferHolder payload(reply.Serialize());
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(payload.release()));
  return std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed());
}

// A trading connection of `session` to the test's own server: the server's
// end of it, or none when it never came.
std::optional<net::TcpSocket> ConnectToTestServer(net::Listener& listener, SessionManager& session) {
  if (listener.Listen(net::kLoopback) != 0 || !session.SetServer(net::kLoopback, listener.Port(), 5000)) return {};
  std::optional<net::TcpSocket> peer;
  for (int i = 0; i < 200 && !peer; ++i) {
    peer = listener.Accept();
    if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return peer;
}

// The server writes the bytes whole.
bool SendWhole(net::TcpSocket& peer, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const net::IoResult result = peer.Send(bytes.data() + sent, bytes.size() - sent);
    if (result.status == net::IoStatus::Ok) sent += result.bytes;
    else if (result.status == net::IoStatus::WouldBlock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else return false;
  }
  return true;
}

// Waits, with a sanitizer build's margin, until the connection holds `count`
// messages not yet taken.
bool WaitForStored(const ServerConnection::Ptr& connection, std::size_t count) {
  for (int i = 0; i < 3000 && connection->StoredResponses() != count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return connection->StoredResponses() == count;
}

// Records the ticks of every fresh-rates call, in order.
class StreamRecorder : public datatest::FakeTask {
 public:
  explicit StreamRecorder(datatest::FakeLog& log) : FakeTask(78, log) {}
  void notifyFreshRates(const TickTable* newTicks, const TickTable*) override {
    std::vector<TICK> ticks(newTicks->begin(), newTicks->end());
    calls.push_back(std::move(ticks));
  }
  std::vector<std::vector<TICK>> calls;
};

}  // namespace

TEST(RatesStream, OneDispatchTakesEveryQueuedMessageInOrderAndEveryTickReachesItsConsumers) {
  QueryResponse::SetPipSizeLookup(&StreamPips);
  net::Listener listener;
  SessionManager session;
  std::optional<net::TcpSocket> peer = ConnectToTestServer(listener, session);
  ASSERT_TRUE(peer) << "the connection never reached the test's server";

  datatest::FakeLog log;  // outlives the manager's tasks
  DataManager manager(std::make_shared<ManualDataClock>(), &session);
  auto* rates = new RatesTask();
  manager.AddPermanentTask(rates);
  manager.SetLatestRates(rates);
  rates->execute();  // not logged on: counted as asked, so the messages are merged
  auto* recorder = new StreamRecorder(log);
  manager.AddPermanentTask(recorder);

  // A live daily chart of instrument 1, its bar of the day at 1.1003.
  Npp_ChartParams params;
  params.m_instrument = 1;
  params.m_period = 1440;
  auto* chart = new ChartTask_A(params);
  manager.AddTask(chart, platform::ui::kNoWindow);
  Npp_Table<QueryResponse::BAR> bars;
  QueryResponse::BAR bar;
  bar.Time = OleDateTime(2009, 3, 4, 0, 0, 0);
  bar.Open = bar.Close = bar.Hi = bar.Lo = 1.1003;
  bars.pushBack(bar);
  auto* chartReply = new CCommand<ctResponse, cmdChart>();
  ASSERT_TRUE(WriteChartReply(bars, 10000, true, *chartReply));
  ASSERT_TRUE(chart->dispatchReply(chartReply));

  // A rates window that checks price alerts with what it is sent, as the
  // alerts window does; the alert's level lies between the first tick and
  // the spike, above every price but the spike's.
  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
  trading::PriceAlerts alerts(nullptr, nullptr);
  alerts.Add(1, true, "1.1500", false);
  int fired = 0;
  std::vector<std::vector<int>> seenIds;  // instrument ids of each table the window got
  testsupport::RecordingView window(loop, [&](platform::ui::UINT, platform::ui::LPARAM lparam) {
    const auto* table = view_msg::TableOf<TICK>(lparam);
    fired += static_cast<int>(alerts.Check(*table).size());
    std::vector<int> ids;
    for (const TICK& t : *table) ids.push_back(t.InstrumentId);
    seenIds.push_back(ids);
    return static_cast<int>(table->size());
  });
  rates->attach(window.handle());
  rates->initNewViews();

  std::string bytes;
  for (int k = 0; k < kMessages; ++k) bytes += StreamFrame(k);
  ASSERT_TRUE(SendWhole(*peer, bytes)) << "the test's server could not send";
  const ServerConnection::Ptr connection = session.GetConnection(SessionManager::kTradingSlot);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(WaitForStored(connection, kMessages));

  ASSERT_TRUE(rates->waitResponse(0));
  ASSERT_TRUE(rates->dispatch());
  EXPECT_EQ(connection->StoredResponses(), 0u) << "the pass took every queued message";
  EXPECT_EQ(rates->dispatchCount(), kMessages);
  EXPECT_FALSE(rates->waitResponse(0)) << "nothing is left for the next pass";
  EXPECT_EQ(rates->mostQueued(), static_cast<std::size_t>(kMessages));

  // Every message reached the other tasks on its own, in arrival order.
  ASSERT_EQ(recorder->calls.size(), static_cast<std::size_t>(kMessages));
  for (int k = 0; k < kMessages; ++k) {
    ASSERT_EQ(recorder->calls[k].size(), 2u) << "message " << k;
    EXPECT_NEAR(recorder->calls[k][0].Bid, Bid(k), 1e-9) << "message " << k;
  }

  // The live bar saw every tick: the spike's ask and the dip's bid.
  const std::vector<Gpp_Bar> series = chart->liveSeries().bars();
  ASSERT_FALSE(series.empty());
  const Gpp_Bar last = series.back();
  EXPECT_NEAR(last.high, Bid(kSpike) + 0.0003, 1e-9);
  EXPECT_NEAR(last.low, Bid(kDip), 1e-9);

  // The window heard of the pass once: every tick in order, then the
  // cumulative table with the latest prices.
  ASSERT_TRUE(window.WaitForCount(2));
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, RatesTask::kFreshTicks);
  EXPECT_EQ(messages[0].rows, 2 * kMessages);
  EXPECT_EQ(messages[1].message, view_msg::kTable);
  EXPECT_EQ(messages[1].rows, 2);
  EXPECT_EQ(seenIds[1], (std::vector<int>{1, 2}));
  TICK latest;
  ASSERT_TRUE(rates->latestTick(2, latest));
  EXPECT_NEAR(latest.Bid, 1.5 + (kMessages - 1) * 0.0001, 1e-9) << "the later tick of an instrument wins";
  EXPECT_EQ(fired, 1) << "the spike in the middle fires the alert, once";
  EXPECT_TRUE(alerts.Alerts().empty());

  manager.Shutdown();
  loop->Stop();
  QueryResponse::SetPipSizeLookup(nullptr);
}

// Paced windows on the data manager's own thread: the messages that come
// before the windows may be told again wait on the connection, and the
// thread sleeps through their pushes instead of a pass for each; when the
// time is up one pass takes them all and the window hears of them once,
// every tick in order. A message that comes after the time wakes the
// thread by itself and is told at once. The pace is far longer than the
// test, so only the test's clock ends it.
TEST(RatesStream, PacedWindowsGatherTheMessagesOfTheirPaceAndTheThreadSleepsThroughThem) {
  QueryResponse::SetPipSizeLookup(&StreamPips);
  net::Listener listener;
  SessionManager session;
  std::optional<net::TcpSocket> peer = ConnectToTestServer(listener, session);
  ASSERT_TRUE(peer) << "the connection never reached the test's server";
  const ServerConnection::Ptr connection = session.GetConnection(SessionManager::kTradingSlot);
  ASSERT_TRUE(connection);

  datatest::FakeLog log;  // outlives the manager's tasks
  const auto clock = std::make_shared<ManualDataClock>();
  DataManager manager(clock, &session);
  auto* rates = new RatesTask();
  manager.AddPermanentTask(rates);
  rates->execute();  // not logged on: counted as asked, so the messages are merged
  auto* recorder = new StreamRecorder(log);
  manager.AddPermanentTask(recorder);
  constexpr int kPaceMs = 600000;
  manager.SetWindowsEveryMs(kPaceMs);
  manager.SetIdleWaitMs(kPaceMs);
  manager.SetReconnectLimitMs(10 * kPaceMs);  // the test's silence is no loss

  std::shared_ptr<platform::ui::ThreadMessageLoop> loop = platform::ui::ThreadMessageLoop::Start();
  std::vector<std::vector<double>> bids;  // of instrument 1, per message the window got
  testsupport::RecordingView window(loop, [&](platform::ui::UINT, platform::ui::LPARAM lparam) {
    const auto* table = view_msg::TableOf<TICK>(lparam);
    std::vector<double> seen;
    for (const TICK& t : *table)
      if (t.InstrumentId == 1) seen.push_back(t.Bid);
    bids.push_back(seen);
    return static_cast<int>(table->size());
  });
  rates->attach(window.handle());
  rates->initNewViews();  // nothing to feed yet: the window hears of the messages only
  manager.Start();

  // The first message is told at once.
  ASSERT_TRUE(SendWhole(*peer, StreamFrame(0)));
  ASSERT_TRUE(window.WaitForCount(1, 30000)) << "the first message was never told";
  const std::uint64_t passesBefore = manager.PassesEnded();

  // Those within the pace wait.
  constexpr int kHeld = 100;
  for (int k = 1; k <= kHeld; ++k) {
    ASSERT_TRUE(SendWhole(*peer, StreamFrame(k)));
    ASSERT_TRUE(WaitForStored(connection, static_cast<std::size_t>(k))) << "message " << k;
  }
  EXPECT_LE(manager.PassesEnded() - passesBefore, 3u) << "the end of the told pass and one for the first held push at most; none for the rest";
  EXPECT_EQ(window.Count(), 1u);
  EXPECT_EQ(recorder->calls.size(), 1u) << "held messages go down the road when they are taken";

  // The time is up: one pass takes them all.
  clock->AdvanceMs(kPaceMs);
  ASSERT_TRUE(manager.WaitForPass(30000));
  ASSERT_TRUE(window.WaitForCount(3, 30000));
  EXPECT_EQ(connection->StoredResponses(), 0u);
  ASSERT_EQ(recorder->calls.size(), static_cast<std::size_t>(kHeld + 1)) << "each message on its own, in order";
  for (int k = 0; k <= kHeld; ++k) EXPECT_NEAR(recorder->calls[k][0].Bid, Bid(k), 1e-9) << "message " << k;
  {
    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].message, RatesTask::kFreshTicks);
    EXPECT_EQ(messages[1].rows, 2 * kHeld) << "every tick of the held messages";
    EXPECT_EQ(messages[2].message, view_msg::kTable);
    ASSERT_EQ(bids[1].size(), static_cast<std::size_t>(kHeld));
    for (int k = 1; k <= kHeld; ++k) EXPECT_NEAR(bids[1][k - 1], Bid(k), 1e-9) << "message " << k;
  }

  // After the pace a message is taken as it comes, without another wake-up.
  clock->AdvanceMs(kPaceMs);
  ASSERT_TRUE(SendWhole(*peer, StreamFrame(kHeld + 1)));
  ASSERT_TRUE(window.WaitForCount(4, 30000)) << "a message after the pace was not told by itself";
  EXPECT_EQ(window.Messages()[3].message, view_msg::kTable);
  EXPECT_NEAR(bids[3][0], Bid(kHeld + 1), 1e-9);

  // What the thread sleeps by, the thread stopped: a message within the
  // pace is held to its end; once the pace is over it needs a pass at once,
  // though its push (gathered while held) woke nobody.
  manager.StopThread();
  ASSERT_TRUE(SendWhole(*peer, StreamFrame(kHeld + 2)));
  ASSERT_TRUE(WaitForStored(connection, 1));
  EXPECT_EQ(rates->msRatesHeld(), kPaceMs);
  EXPECT_EQ(rates->msUntilNextPass(), SchedulerTask::kNoDeadline);
  clock->AdvanceMs(kPaceMs);
  EXPECT_EQ(rates->msRatesHeld(), 0);
  EXPECT_EQ(rates->msUntilNextPass(), 0);

  manager.Shutdown();
  loop->Stop();
  QueryResponse::SetPipSizeLookup(nullptr);
}
