// The rates road: one received rates frame of 100 instruments cut out of
// the received bytes, unscrambled and decompressed, made into the rates
// response, taken by the rates task as its table of ticks, merged into the
// cumulative table (with the DDE advise and the daily highs and lows), the
// fresh rates broadcast to every task, and the cumulative table sent to a
// rates view. Time per message, in microseconds; the view runs on a thread
// of its own as a window of the user-interface thread does (the send waits
// for it), or, for comparison, on the data manager's thread itself. The
// counter delivery_us is the time from the frame's arrival to the moment the
// view reads the table; the time per message also holds the send's return.
//
// With the GUI libraries also the stream drained into the rates board: N
// queued messages through the rates task, the board's fill and its repaint,
// all on one thread, taken in one pass (drain 1) or, as a yardstick, one
// pass per message (drain 0); counters: messages drained per second and
// microseconds per message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_anchor.h"
#include "data/data_manager.h"
#include "data/record_writer.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/view_messages.h"
#include "platform/ui/window_messages.h"
#include "protocol/frame_codec.h"
#include "protocol/response_factory.h"
#include "protocol/session_manager.h"
#ifdef CORVANT_BENCH_RATES_VIEW
#include <QApplication>

#include "data/client_data.h"
#include "data/instrument_list.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "trading/ui/table_views.h"
#endif

namespace {

namespace ui = platform::ui;

using Clock = std::chrono::steady_clock;

constexpr int kInstruments = 100;

double Pips(int) { return 0.0001; }

// The bytes of one rates message as the server sends them.
std::string RatesFrame(int sequence) {
  Npp_Table<QueryResponse::TICK> ticks;
  for (int id = 1; id <= kInstruments; ++id) {
    QueryResponse::TICK tick;
    tick.InstrumentId = id;
    tick.Time = OleDateTime(39818.5 + sequence / 86400.0);
    tick.Bid = 1.0 + id / 100.0 + (sequence % 7) * 0.0001;
    tick.Ask = tick.Bid + 0.0003;
    ticks.pushBack(tick);
  }
  CCommand<ctResponse, cmdRates> reply;
  reply.SetRequestId(kRatesStreamId);
  WriteRatesReply(ticks, &Pips, reply);
  CIOBufferHolder payload(reply.Serialize());
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(payload.release()));
  return std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed());
}

void BM_RatesRoad(benchmark::State& state) {
  const bool viewOnOwnThread = state.range(0) != 0;
  QueryResponse::SetPipSizeLookup(&Pips);
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  manager.AddBuiltinTasks(ui::kNoWindow);
  RatesTask& rates = *manager.GetRatesTask();
  rates.execute();  // offline: counted as asked, so messages are merged

  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
  struct SameThread : ui::MessageLoop {
    bool InLoopThread() const override { return true; }
    bool Post(std::function<void()> task) override {
      task();
      return true;
    }
  };
  std::size_t delivered = 0;
  // From the frame's arrival to the view's first look at the table (the
  // send then still waits for the view to return).
  Clock::time_point arrived;
  double deliveryUs = 0;
  const ui::WindowHandle view = ui::CreateWindowHandle(
      viewOnOwnThread ? std::shared_ptr<ui::MessageLoop>(loop) : std::make_shared<SameThread>(),
      [&](ui::UINT, ui::WPARAM, ui::LPARAM lparam) {
        deliveryUs += std::chrono::duration<double, std::micro>(Clock::now() - arrived).count();
        if (const auto* table = view_msg::TableOf<QueryResponse::TICK>(lparam)) delivered += table->size();
        return ui::LRESULT{1};
      });
  rates.attach(view);
  rates.initNewViews();

  std::vector<std::string> frames;
  for (int i = 0; i < 16; ++i) frames.push_back(RatesFrame(i));
  FrameCodec codec;
  CIOBufferHolder received(new CIOBuffer);
  std::size_t next = 0;
  // With the view on a thread of its own, the yardstick is one bare send to
  // a window of another thread that does nothing (counter "ratio").
  double anchor = 0;
  if (viewOnOwnThread) {
    const ui::WindowHandle bare =
        ui::CreateWindowHandle(loop, [](ui::UINT, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{1}; });
    anchor = bench::AnchorMicros([bare] { benchmark::DoNotOptimize(ui::SendMessage(bare, ui::WM_USER, 0, 0)); });
    ui::DestroyWindowHandle(bare);
  }
  const bench::LoopClock clock;
  for (auto _ : state) {
    const std::string& frame = frames[next++ % frames.size()];
    arrived = Clock::now();
    received->AddData(frame.data(), static_cast<std::uint32_t>(frame.size()));
    CIOBuffer* payload = codec.Decode(received.get());
    CCommand<>* response = ResponseFactory(payload);
    payload->Release();
    if (!rates.dispatchReply(response)) state.SkipWithError("no table");
  }
  if (anchor > 0) bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  state.counters["ticks_per_message"] = kInstruments;
  state.counters["delivery_us"] = deliveryUs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (delivered != static_cast<std::size_t>(state.iterations()) * kInstruments)
    state.SkipWithError("the view missed messages");
  ui::DestroyWindowHandle(view);
  manager.Shutdown();
  loop->Stop();
  QueryResponse::SetPipSizeLookup(nullptr);
}
BENCHMARK(BM_RatesRoad)->ArgName("view_on_own_thread")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

namespace {

// For comparison: one send to a window of another thread that does nothing,
// the platform's share of the road above.
void BM_CrossThreadSend(benchmark::State& state) {
  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
  const ui::WindowHandle view =
      ui::CreateWindowHandle(loop, [](ui::UINT, ui::WPARAM, ui::LPARAM) { return ui::LRESULT{1}; });
  for (auto _ : state) benchmark::DoNotOptimize(ui::SendMessage(view, ui::WM_USER, 0, 0));
  ui::DestroyWindowHandle(view);
  loop->Stop();
}
BENCHMARK(BM_CrossThreadSend)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

#ifdef CORVANT_BENCH_RATES_VIEW
namespace {

void BM_RatesStreamDrain(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  const bool drain = state.range(1) != 0;
  static int argc = 1;
  static char name[] = "corvant-bench-rates-road";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  QueryResponse::SetPipSizeLookup(&Pips);
  std::vector<Npp_Instrument> list;
  std::vector<int> ids;
  for (int id = 1; id <= kInstruments; ++id) {
    Npp_Instrument instrument(id);
    instrument.m_label = "CUR|" + std::to_string(id);
    list.push_back(instrument);
    ids.push_back(id);
  }
  ClientData::instance().Instruments().Replace(std::move(list));
  const trading_views::RatesBoardServices services{
      [ids] { return ids; },
      [](std::span<const int>, std::span<const int>, bool) {},
      [](int, double& high, double& low) {
        high = 1.3;
        low = 1.1;
        return true;
      },
      [] {},
      {},  // no fill fails
  };
  trading_views::SetRatesBoardServices(&services);
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  manager.AddBuiltinTasks(ui::kNoWindow);
  CVelmoraView::SetDataManager(&manager);
  RatesTask& rates = *manager.GetRatesTask();
  rates.execute();  // offline: counted as asked, so messages are merged
  {
    trading_views::CRatesView board;
    board.resize(600, 2400);  // every row on the screen
    board.OnInitialUpdate();
    board.show();
    QApplication::processEvents();
    // The board's window lives on this thread: the task's sends reach it at
    // once, as they would on one CPU.
    rates.attach(board.Handle());
    rates.initNewViews();

    std::vector<std::string> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(RatesFrame(i));
    FrameCodec codec;
    CIOBufferHolder received(new CIOBuffer);
    std::size_t next = 0;
    const auto take = [&] {
      const std::string& frame = frames[next++ % frames.size()];
      received->AddData(frame.data(), static_cast<std::uint32_t>(frame.size()));
      CIOBuffer* payload = codec.Decode(received.get());
      CCommand<>* response = ResponseFactory(payload);
      payload->Release();
      return std::unique_ptr<CCommand<>>(response);
    };
    for (auto _ : state) {
      std::vector<std::unique_ptr<CCommand<>>> replies;
      for (int i = 0; i < queued; ++i) replies.push_back(take());
      if (drain) {
        if (!rates.dispatchMessages(std::move(replies))) state.SkipWithError("no table");
        QApplication::processEvents();  // the repaint
      } else {
        for (auto& reply : replies) {
          if (!rates.dispatchReply(reply.release())) state.SkipWithError("no table");
          QApplication::processEvents();
        }
      }
    }
    if (board.Grid()->GetRowCount() != kInstruments + 1) state.SkipWithError("the board missed rows");
    rates.detach(board.Handle());
  }
  state.counters["msgs_per_s"] = benchmark::Counter(queued, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["us_per_msg"] =
      benchmark::Counter(queued * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  manager.Shutdown();
  CVelmoraView::SetDataManager(nullptr);
  trading_views::SetRatesBoardServices(nullptr);
  ClientData::instance().Instruments().Clear();
  QueryResponse::SetPipSizeLookup(nullptr);
}
BENCHMARK(BM_RatesStreamDrain)
    ->ArgNames({"queued", "drain"})
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
