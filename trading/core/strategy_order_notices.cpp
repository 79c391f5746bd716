// What the trader is told of the automatic strategy orders: each strategy's
// line and its caption, the notices (each cause once until seen), and the
// batches a strategy tells of (TellAfterOrders).
#include <algorithm>
#include <thread>
#include <utility>

#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "trading/core/strategy_order_state.h"

namespace trading {
namespace strategy_orders {

namespace {

// A batch of strategy orders (TellAfterOrders) whose rest the trader hears
// about once each of them went out or is known not to go.
struct Progress {
  bool went = false;
  bool decided = false;
};

struct Batch {
  Key key;
  std::vector<int> ids;
  std::function<std::string(int, int)> rest;
};

// Under LinesLock: how far each recent strategy order got (by registry and
// id: each registry counts its own), and the batches waiting for theirs.
using OrderKey = std::pair<const Gpp_StrategyOrderRegistry*, int>;
std::map<OrderKey, Progress>& Progresses() {
  static auto& progress = *new std::map<OrderKey, Progress>;
  return progress;
}
std::list<Batch>& Batches() {
  static auto& batches = *new std::list<Batch>;
  return batches;
}
// The orders whose progress is kept: a batch asks right after its orders.
constexpr std::size_t kProgressKept = 4096;

std::string CaptionOf(const Key& key, const Line& line) {
  return line.caption.empty() ? std::get<1>(key) : line.caption;
}

using Told = std::vector<std::tuple<std::string, std::string>>;

// Under LinesLock: the batches all of whose orders went out or are known
// not to go, taken out with their caption and their text.
Told TakeFinishedBatches() {
  Told finished;
  auto& progress = Progresses();
  for (auto it = Batches().begin(); it != Batches().end();) {
    int went = 0;
    bool done = true;
    for (const int id : it->ids) {
      const auto p = progress.find({std::get<0>(it->key), id});
      // An order not known here (or forgotten long since) went nowhere.
      if (p == progress.end()) continue;
      went += p->second.went ? 1 : 0;
      done = done && (p->second.went || p->second.decided);
    }
    if (!done) {
      ++it;
      continue;
    }
    finished.emplace_back(CaptionOf(it->key, Lines()[it->key]), it->rest(went, static_cast<int>(it->ids.size())));
    it = Batches().erase(it);
  }
  return finished;
}

void PostTold(const Told& told) {
  for (const auto& [caption, text] : told) platform::ui::PostNotice(caption, text, platform::ui::NoticeKind::Warning);
}

}  // namespace

std::mutex& LinesLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

std::map<Key, Line>& Lines() {
  static auto& lines = *new std::map<Key, Line>;
  return lines;
}

Key KeyOf(const QuickOrderContext& context, const StrategyOrderRequest& request) {
  return {context.registry, request.strategyName, request.parameters, request.owner, request.chart};
}

Key KeyOf(const Job& job) { return KeyOf(job.context, job.request); }

NamedOrder Named(const OrderFate& fate) {
  return {fate.closing, fate.side != 0, fate.lots, fate.tradeToClose, fate.sentAt, fate.tag};
}

std::string Caption(const StrategyOrderRequest& request) {
  return Gpp_StrategyCaption(request.strategyName, request.parameters, request.chart, request.place);
}

// A strategy whose caption another one of the registry on a chart still
// open already has (charts that stand nowhere the trader can name: no
// screen) gets a number after it, so that their notices are told apart
// (and never wait for each other).
Line& LineOf(const Key& key, const std::string& base) {
  Line& line = Lines()[key];
  if (!line.caption.empty() || base.empty()) return line;
  int same = 0;
  for (const auto& [other, known] : Lines()) {
    const platform::ui::WindowHandle owner = std::get<3>(other);
    const bool open = owner == platform::ui::kNoWindow || platform::ui::IsWindow(owner);
    if (other != key && std::get<0>(other) == std::get<0>(key) && known.base == base && open) ++same;
  }
  line.base = base;
  line.caption = same == 0 ? base : base + " №" + std::to_string(same + 1);
  return line;
}

void Tell(const Key& key, const std::string& text, platform::ui::NoticeKind kind) {
  std::string caption;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    Line& line = Lines()[key];
    if (!line.told.insert(text).second) return;
    caption = CaptionOf(key, line);
  }
  platform::ui::PostNotice(caption, text, kind, [key, text] {
    std::lock_guard<std::mutex> guard(LinesLock());
    Lines()[key].told.erase(text);
  });
}

void SetFate(const Key& key, int id, const OrderFate& fate) {
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    OrderFate& stored = Lines()[key].fates[id];
    // What it held back is told once for the order, whoever tells it.
    const bool heldTold = stored.heldTold;
    stored = fate;
    stored.heldTold = stored.heldTold || heldTold;
  }
  TellHeldChanged(key);
}

std::optional<OrderFate> FateOf(const Key& key, int id) {
  std::lock_guard<std::mutex> guard(LinesLock());
  Line& line = Lines()[key];
  const auto it = line.fates.find(id);
  if (it == line.fates.end()) return std::nullopt;
  return it->second;
}

void TellDoubt(const Key& key, int id, OrderFate& fate) {
  if (std::exchange(fate.doubtTold, true)) return;
  SetFate(key, id, fate);
  // A close sent again for a trade the trader was told is open: that is
  // the doubt already.
  if (!(fate.closing && fate.leftOpenTold))
    Tell(key, fate.candidates.empty() ? UnknownText(Named(fate), fate.watchUntil)
                                      : CandidatesText(Named(fate), fate.candidates, fate.watchUntil));
  // What waits for it hears so, once.
  Advance(key);
}

void NoteProgress(const Gpp_StrategyOrderRegistry* registry, int id, bool went, bool decided, bool drawn) {
  Told finished;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    auto& progress = Progresses();
    Progress& p = progress[{registry, id}];
    if (drawn) p = Progress{};
    p.went = p.went || went;
    p.decided = p.decided || decided;
    // Ids grow with time: the first is the oldest.
    while (progress.size() > kProgressKept) {
      auto oldest = progress.begin();
      if (oldest->first == OrderKey{registry, id}) ++oldest;
      progress.erase(oldest);
    }
    finished = TakeFinishedBatches();
  }
  PostTold(finished);
}

void TellWindow(const Key& key) {
  const platform::ui::WindowHandle owner = std::get<3>(key);
  if (owner != platform::ui::kNoWindow) platform::ui::SendMessage(owner, kStrategyOrderDone, 0, 0);
}

void TellHeldChanged(const Key& key) {
  const platform::ui::WindowHandle owner = std::get<3>(key);
  if (owner != platform::ui::kNoWindow) platform::ui::PostMessage(owner, platform::ui::msg::kStrategyHeldChanged, 0, 0);
}

}  // namespace strategy_orders

using namespace strategy_orders;

void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                     std::function<std::string(int went, int waiting)> text,
                     std::function<std::string(int went, int of)> rest, const QuickOrderContext& context) {
  const Key key = KeyOf(context, request);
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    LineOf(key, Caption(request));
  }
  const Gpp_StrategyOrderRegistry* registry = context.registry;
  // Told as soon as each order on its way went out or is known not to go
  // (its worker reads the open trades first): within the time-out of that
  // reading at most, when those still on their way count as going. Those
  // queued behind an earlier order of the strategy are the rest.
  RunOneShot(
      request.strategyName,
      [key, registry, ids, text = std::move(text), rest = std::move(rest)] {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTradesMs);
        for (;;) {
          int went = 0, onTheWay = 0;
          std::vector<int> waiting;
          std::string caption;
          bool due = false;
          Told finished;
          {
            std::lock_guard<std::mutex> guard(LinesLock());
            Line& line = Lines()[key];
            auto& progress = Progresses();
            for (const int id : ids) {
              const auto p = progress.find({registry, id});
              if (p != progress.end() && p->second.went) {
                ++went;
                continue;
              }
              if (p != progress.end() && p->second.decided) continue;
              const auto slot = std::find_if(line.jobs.begin(), line.jobs.end(),
                                             [id](const std::shared_ptr<Slot>& s) { return s->job.strategyOrderId == id; });
              if (slot == line.jobs.end()) continue;
              if ((*slot)->running) ++onTheWay;
              else waiting.push_back(id);
            }
            due = onTheWay == 0 || Clock::now() >= deadline || platform::ui::ShutdownBegun();
            if (due) {
              caption = CaptionOf(key, line);
              if (!waiting.empty()) Batches().push_back({key, waiting, rest});
              finished = TakeFinishedBatches();
            }
          }
          if (due) {
            const std::string told = text(went + onTheWay, static_cast<int>(waiting.size()));
            if (!told.empty()) platform::ui::PostNotice(caption, told, platform::ui::NoticeKind::Warning);
            PostTold(finished);
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      },
      &InFlight());
}

}  // namespace trading
