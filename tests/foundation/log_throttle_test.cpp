/*
 * Drives a throttle with a clock and a line sink held by the fixture, so a test decides when time
 * passes and sees each line written. Messages go in through Log; the first few come out unchanged,
 * and later ones are only counted until a summary is due. A summary comes out when the interval
 * has passed, on Flush, or when the throttle is destroyed.
 */
#include "foundation/log_throttle.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A throttle whose lines and time the test holds.
class LogThrottleTest : public ::testing::Test {
 protected:
  // Both callbacks hold the fixture's this pointer. The throttle must go before the fixture does,
  // because its destructor may still write a line.
  std::unique_ptr<LogThrottle> Make(std::uint64_t inFull = 3, std::chrono::milliseconds every = 1000ms) {
    return std::make_unique<LogThrottle>(
        inFull, every,
        [this](const std::string& line) {
          std::lock_guard guard(lock_);
          lines_.push_back(line);
        },
        [this] { return now_; });
  }
  std::vector<std::string> Lines() {
    std::lock_guard guard(lock_);
    return lines_;
  }

  // Read without the lock: the threaded test leaves it unchanged while its workers run.
  LogThrottle::Clock::time_point now_{std::chrono::hours(1)};
  std::mutex lock_;
  std::vector<std::string> lines_;
};

TEST_F(LogThrottleTest, TheFirstFewGoInFullThenASummaryNowAndThen) {
  auto throttle = Make();
  for (int i = 0; i < 10; ++i) throttle->Log("bad frame " + std::to_string(i));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"bad frame 0", "bad frame 1", "bad frame 2"}))
      << "the rest is counted while the time has not come";

  now_ += 1000ms;
  throttle->Log("bad frame 10");
  // Messages 3 to 9 were held back, which is 7; message 10 is counted too, giving 8.
  EXPECT_EQ(Lines().back(), "bad frame 10 (... 8 more times)") << "the summary names the latest";

  now_ += 10ms;
  throttle->Log("bad frame 11");
  EXPECT_EQ(Lines().size(), 4u) << "still throttled: the burst goes on";
  throttle.reset();
  // Only message 11 is owed, hence the singular "time".
  EXPECT_EQ(Lines().back(), "bad frame 11 (... 1 more time)") << "what is owed is written when it goes";
  EXPECT_EQ(Lines().size(), 5u);
}

TEST_F(LogThrottleTest, AQuietSpellEndsTheBurstAndAFlushWritesOnlyWhatIsOwed) {
  auto throttle = Make(2);
  for (int i = 0; i < 4; ++i) throttle->Log("drop");
  throttle->Flush();
  // The first flush settled the count, so the second must add no line.
  throttle->Flush();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"drop", "drop", "drop (... 2 more times)"}));

  now_ += 5000ms;  // nothing for longer than the summary's interval
  throttle->Log("drop again");
  EXPECT_EQ(Lines().back(), "drop again") << "a new burst is told in full";
  // The total runs on across bursts: 4 + 1.
  EXPECT_EQ(throttle->Occurrences(), 5u);
}

TEST_F(LogThrottleTest, OccurrencesOnManyThreadsAreEachCountedOnce) {
  auto throttle = Make(5, 1000ms);
  constexpr int kThreads = 8, kEach = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) throttle->Log("lost");
    });
  for (auto& th : threads) th.join();
  throttle->Flush();
  const auto lines = Lines();
  // Time stands still, so there are five full lines and one summary from Flush, which must report
  // 8000 - 5 = 7995.
  ASSERT_EQ(lines.size(), 6u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines.back(), m, std::regex(R"(lost \(\.\.\. (\d+) more times\))"))) << lines.back();
  EXPECT_EQ(std::stoi(m[1]) + 5, kThreads * kEach);
  EXPECT_EQ(throttle->Occurrences(), static_cast<std::uint64_t>(kThreads * kEach));
}

}  // namespace
