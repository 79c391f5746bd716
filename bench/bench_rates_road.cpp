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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "data/data_manager.h"
#include "data/record_writer.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/view_messages.h"
#include "platform/ui/window_messages.h"
#include "protocol/frame_codec.h"
#include "protocol/response_factory.h"
#include "protocol/session_manager.h"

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
  for (auto _ : state) {
    const std::string& frame = frames[next++ % frames.size()];
    arrived = Clock::now();
    received->AddData(frame.data(), static_cast<std::uint32_t>(frame.size()));
    CIOBuffer* payload = codec.Decode(received.get());
    CCommand<>* response = ResponseFactory(payload);
    payload->Release();
    if (!rates.dispatchReply(response)) state.SkipWithError("no table");
  }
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
