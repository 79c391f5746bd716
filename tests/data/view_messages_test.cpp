// The typed envelope between the data tasks and their windows: every kind of
// payload a task sends, sent through a real window to a receiver that asks
// for each kind in turn. Only the kind that was sent is handed over; every
// other request gets null and a log line naming both kinds.
#include "data/tasks/view_messages.h"

#include <gtest/gtest.h>

#include <tuple>

#include "chart/bars/bar_series.h"
#include "chart/bars/live_bar_series.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/tasks/news_stores.h"
#include "foundation/log.h"
#include "platform/ui/window_messages.h"
#include "tests/support/test_support.h"

namespace {

namespace ui = platform::ui;
using namespace QueryResponse;

// Every payload the tasks send.
using Payloads =
    std::tuple<Npp_Table<TICK>, Npp_Table<SETTLED>, Npp_Table<HISTORY>, Npp_Table<POSITION_REVIEW>,
               Npp_Table<ACCOUNT_STATE>, Npp_Table<TRADES>, Npp_Table<GTC>, Npp_Table<CHAT_MESSAGE>,
               Npp_Table<CHAT_USER>, SysMessageStore, NewsStore, std::string, view_msg::TickPrices,
               view_msg::SysMessageNotice, Gpp_BarSeries>;
constexpr std::size_t kKinds = std::tuple_size_v<Payloads>;

// Which kinds a receiver was handed, one flag per kind asked for.
template <std::size_t... I>
std::vector<bool> Accepted(ui::LPARAM lparam, std::index_sequence<I...>) {
  return {(view_msg::PayloadOf<std::tuple_element_t<I, Payloads>>(lparam) != nullptr)...};
}

class ViewMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogPath(m_dir.path() / "Brimla.log");
    SetLogConsole(nullptr);
  }
  void TearDown() override {
    SetLogConsole(&std::cout);
    SetLogPath({});
  }
  std::size_t LogLines(const std::string& word) {
    const std::string text = testsupport::ReadFile(m_dir.path() / "Brimla.log");
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
  }

  testsupport::TempDir m_dir;
};

// One payload of a kind; the bar series is sent as its base, as the chart
// tasks send theirs.
template <class T>
struct Sample {
  T value{};
  const T* get() const { return &value; }
};
template <>
struct Sample<Gpp_BarSeries> {
  Gpp_LiveBarSeries value;
  const Gpp_BarSeries* get() const { return &value; }
};

template <std::size_t Sent>
void SendKind(ui::WindowHandle window) {
  const Sample<std::tuple_element_t<Sent, Payloads>> payload;
  view_msg::Send(window, view_msg::kTable, 0, payload.get());
}

TEST_F(ViewMessages, EachKindReachesOnlyTheReceiverOfThatKind) {
  const auto loop = ui::ThreadMessageLoop::Start();
  std::vector<bool> seen;
  const ui::WindowHandle window = ui::CreateWindowHandle(loop, [&seen](ui::UINT, ui::WPARAM, ui::LPARAM lparam) {
    seen = Accepted(lparam, std::make_index_sequence<kKinds>());
    return ui::LRESULT{1};
  });
  [&]<std::size_t... Sent>(std::index_sequence<Sent...>) {
    (
        [&] {
          const std::size_t before = LogLines("View message refused");
          SendKind<Sent>(window);
          ASSERT_EQ(seen.size(), kKinds);
          for (std::size_t asked = 0; asked < kKinds; ++asked)
            EXPECT_EQ(seen[asked], asked == Sent) << "sent kind " << Sent << ", asked for kind " << asked;
          EXPECT_EQ(LogLines("View message refused") - before, kKinds - 1) << "each refusal is logged";
        }(),
        ...);
  }(std::make_index_sequence<kKinds>());
  ui::DestroyWindowHandle(window);
  loop->Stop();
}

TEST_F(ViewMessages, ARefusedReplyIsNullWithoutALogLineAndTheLogNamesBothKinds) {
  EXPECT_EQ(view_msg::TableOf<TICK>(0), nullptr);
  EXPECT_EQ(LogLines("View message refused"), 0u);

  const Npp_Table<TRADES> trades;
  const view_msg::Envelope envelope(trades);
  EXPECT_EQ(view_msg::TableOf<TRADES>(envelope.lparam()), &trades);
  EXPECT_EQ(view_msg::TableOf<GTC>(envelope.lparam()), nullptr);
  const std::string log = testsupport::ReadFile(m_dir.path() / "Brimla.log");
  EXPECT_NE(log.find("expects Npp_Table<QueryResponse::GTC> but was sent Npp_Table<QueryResponse::TRADES>"),
            std::string::npos)
      << log;
}

}  // namespace
