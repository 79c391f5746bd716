/*
 * Writes messages through the logs and reads the files back to compare them. The diagnostic log's
 * path and size bound are settings outside the fixtures, so each fixture installs its own before a
 * test and changes them back afterwards. BoundedLogTest builds on the plain fixture and adds a
 * small bound, which makes the log change files within a few dozen messages. The download log and
 * the text helpers are tested apart from these, the former through its shared instance.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/socket_exception.h"
#include "tests/support/test_support.h"

namespace {

// A final newline yields no extra empty entry, so the size equals the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() / "Brimla.log";
    // The earlier content shows whether the first message appends or overwrites, and it counts as
    // one line in the totals below.
    testsupport::WriteFile(path_, "old run\n");
    SetLogPath(path_);  // like a new run: the next message opens the file
  }
  // Runs before dir_ is destroyed, so the log lets go of this path while the folder still exists.
  void TearDown() override { SetLogPath({}); }
  testsupport::TempDir dir_;
  std::filesystem::path path_;
};

}  // namespace

TEST_F(DiagnosticLogTest, FirstMessageOfARunAppendsTheHeaderThenTheLine) {
  Log("first");
  Log("second");
  const auto lines = Lines(testsupport::ReadFile(path_));
  // One old line, one header and two messages: the second message must not bring another header.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "old run");
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  EXPECT_EQ(lines[1].rfind("****************New Log*****************  ", 0), 0u) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d+: .+ first)"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\d+: .+ second)"))) << lines[3];
}

TEST_F(DiagnosticLogTest, ConcurrentMessagesStayWholeLines) {
  constexpr int kThreads = 8, kCount = 500;
  std::vector<std::thread> threads;
  // Each thread takes its own copy of t, because the loop changes the variable while earlier
  // threads are running.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kCount; ++i) Log("t" + std::to_string(t) + " n" + std::to_string(i) + " end");
    });
  for (auto& th : threads) th.join();
  const auto lines = Lines(testsupport::ReadFile(path_));
  // The old line and the header come first, then 8 * 500 messages, 4002 lines in all. Two messages
  // run together would break this count or the pattern below.
  ASSERT_EQ(lines.size(), 2u + kThreads * kCount);
  const std::regex whole(R"(\d+: .+ t\d n\d+ end)");
  for (std::size_t i = 2; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
}

TEST_F(DiagnosticLogTest, AnUnwritableFileOnlyLosesTheFilePart) {
  // The parent folder does not exist, so the file cannot be opened; setting a usable path
  // afterwards must bring file output back.
  SetLogPath(dir_.path() / "no-such-folder" / "Brimla.log");
  EXPECT_NO_THROW(Log("goes to standard output only"));
  SetLogPath(path_);
  Log("back");
  EXPECT_NE(testsupport::ReadFile(path_).find("back"), std::string::npos);
}

// The log's bound, small for the test: a file passing it is set aside as
// "Brimla.log.old" (one copy, replaced each time) and the log goes on in a
// fresh file with the header.
class BoundedLogTest : public DiagnosticLogTest {
 protected:
  static constexpr std::uintmax_t kBound = 4000;
  // The base goes first so that the path is set before the bound. SetLogSizeBound returns the
  // bound it replaces, which TearDown needs; TearDown undoes the two steps in reverse order.
  void SetUp() override {
    DiagnosticLogTest::SetUp();
    previous_ = SetLogSizeBound(kBound);
  }
  void TearDown() override {
    SetLogSizeBound(previous_);
    DiagnosticLogTest::TearDown();
  }
  std::filesystem::path Old() const { return LogSetAsidePath(path_); }
  std::uintmax_t previous_ = 0;
};

TEST_F(BoundedLogTest, AFullFileGoesAsideOnceAndTheLogGoesOnInAFreshFile) {
  EXPECT_EQ(LogSetAsidePath(path_).filename(), "Brimla.log.old");
  // Far more than the bound: the file is set aside several times.
  constexpr int kCount = 200;
  // The filler alone makes 200 * 60 = 12000 bytes, three times the bound, before any line prefix
  // is counted.
  const std::string filler(60, 'x');
  for (int i = 0; i < kCount; ++i) Log("line " + std::to_string(i) + " " + filler);

  ASSERT_TRUE(std::filesystem::exists(Old()));
  EXPECT_LE(std::filesystem::file_size(path_), kBound);
  EXPECT_LE(std::filesystem::file_size(Old()), kBound);
  // One copy, never a growing series.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
  // The current log and its one set-aside copy.
  EXPECT_EQ(files, 2);

  // Each file begins with the header; together they hold the latest lines
  // without a gap, the newest last.
  const auto fresh = Lines(testsupport::ReadFile(path_));
  const auto old = Lines(testsupport::ReadFile(Old()));
  ASSERT_GE(fresh.size(), 2u);
  ASSERT_GE(old.size(), 2u);
  EXPECT_EQ(fresh[0].rfind("****************New Log*****************  ", 0), 0u) << fresh[0];
  EXPECT_EQ(old[0].rfind("****************New Log*****************  ", 0), 0u) << old[0];
  std::vector<int> numbers;
  const std::regex numbered(R"(\d+: .+ line (\d+) x+)");
  // The set-aside file is read first because it holds the earlier lines. Index 0 is the header in
  // both files, so numbering starts at 1.
  for (const auto* lines : {&old, &fresh})
    for (std::size_t i = 1; i < lines->size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match((*lines)[i], m, numbered)) << (*lines)[i];
      numbers.push_back(std::stoi(m[1]));
    }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), kCount - 1);
  // Steps of exactly one prove that no message was lost or doubled at the change of file. The
  // first number need not be 0, since earlier copies were replaced.
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST_F(BoundedLogTest, AFileOverTheBoundFromAnEarlierRunGoesAsideAtTheFirstMessage) {
  // 8 + 4000 + 1 = 4009 bytes, so the file is over the bound before this run writes anything.
  testsupport::WriteFile(path_, "old run\n" + std::string(kBound, 'o') + "\n");
  testsupport::WriteFile(Old(), "an older copy\n");
  Log("first of this run");
  EXPECT_EQ(Lines(testsupport::ReadFile(Old())).front(), "old run") << "the earlier copy is replaced";
  const auto fresh = Lines(testsupport::ReadFile(path_));
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].rfind("****************New Log*****************  ", 0), 0u) << fresh[0];
  EXPECT_TRUE(std::regex_match(fresh[1], std::regex(R"(\d+: .+ first of this run)"))) << fresh[1];
}

TEST_F(BoundedLogTest, AFileThatCannotBeSetAsideIsEmptiedSoTheBoundStillHolds) {
  // A folder of that name with something in it: nothing can be moved there.
  std::filesystem::create_directories(Old() / "in the way");
  // Each attempt to set the file aside fails here, so older lines are given up and only the newest
  // can be expected afterwards.
  for (int i = 0; i < 200; ++i) Log("line " + std::to_string(i) + " " + std::string(60, 'y'));
  EXPECT_LE(std::filesystem::file_size(path_), kBound);
  const std::string text = testsupport::ReadFile(path_);
  EXPECT_NE(text.find(" line 199 "), std::string::npos) << "the newest lines are kept";
  // The folder in the way must keep its contents; it is not cleared to make room.
  EXPECT_TRUE(std::filesystem::is_directory(Old() / "in the way"));
}

TEST(DownloadLog, FirstWriteOfARunEmptiesTheFileAndLinesStartWithCrLf) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "log.txt", "from the last run");
  LogFile& log = LogFile::instance();
  // Makes the next write count as the first of a run, whatever used the shared instance before;
  // the call at the end does the same for later users.
  log.Restart();
  log.Write("Downloading 2004_1-EURUSD-");
  log.WriteNumber("Attempt ", 3);
  // The << operators continue the current line, while Write and WriteNumber begin a new one. An
  // int appears in decimal, a uint32 as "h" and hex digits, a double with six decimals.
  log << std::string(" tail ") << 7 << std::uint32_t{0xBEEF} << 0.5;
  EXPECT_EQ(testsupport::ReadFile(home.path() / "log.txt"),
            "\r\nDownloading 2004_1-EURUSD-\r\nAttempt 3 tail 7hBEEF0.500000");
  log.Restart();
}

TEST(LogHelpers, HexAndDump) {
  using namespace logutil;
  // Bytes above 0x7F must give exactly two digits even where char is signed.
  EXPECT_EQ(HexText("\x01\xAB\xff", 3), "01ABFF");
  unsigned char bytes[3];
  // The last argument counts bytes, not digits: six digits fill three bytes, and either letter
  // case is accepted.
  ASSERT_TRUE(BytesFromHex("01abFF", bytes, 3));
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_FALSE(BytesFromHex("0g", bytes, 1));
  EXPECT_EQ(ByteHex(10), "0A");
  // width 10 -> 3 bytes a line; the short last line is padded.
  EXPECT_EQ(HexDump("AB\x01" "C", 4, 10), "41 42 01  - AB.\n43        - C\n");
  // A width of 0 must still give a usable line length; both bytes land on one line.
  EXPECT_EQ(HexDump("AB", 2, 0), "41 42  - AB\n");
  EXPECT_TRUE(std::regex_match(DateStamp(), std::regex(R"(\d{6})")));
  EXPECT_EQ(TrimLeft("xxabx", 'x'), "abx");
  EXPECT_EQ(TrimRight("xxabx", 'x'), "xxab");
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_EQ(NumberText(-12), "-12");
}
