#include "foundation/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/socket_exception.h"
#include "tests/support/test_support.h"

namespace {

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
    testsupport::WriteFile(path_, "old run\n");
    SetLogPath(path_);  // like a new run: the next message opens the file
  }
  void TearDown() override { SetLogPath({}); }
  testsupport::TempDir dir_;
  std::filesystem::path path_;
};

}  // namespace

TEST_F(DiagnosticLogTest, FirstMessageOfARunAppendsTheHeaderThenTheLine) {
  Log("first");
  Log("second");
  const auto lines = Lines(testsupport::ReadFile(path_));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "old run");
  EXPECT_EQ(lines[1].rfind("****************New Log*****************  ", 0), 0u) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d+: .+ first)"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\d+: .+ second)"))) << lines[3];
}

TEST_F(DiagnosticLogTest, ConcurrentMessagesStayWholeLines) {
  constexpr int kThreads = 8, kCount = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kCount; ++i) Log("t" + std::to_string(t) + " n" + std::to_string(i) + " end");
    });
  for (auto& th : threads) th.join();
  const auto lines = Lines(testsupport::ReadFile(path_));
  ASSERT_EQ(lines.size(), 2u + kThreads * kCount);
  const std::regex whole(R"(\d+: .+ t\d n\d+ end)");
  for (std::size_t i = 2; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
}

TEST_F(DiagnosticLogTest, AnUnwritableFileOnlyLosesTheFilePart) {
  SetLogPath(dir_.path() / "no-such-folder" / "Brimla.log");
  EXPECT_NO_THROW(Log("goes to standard output only"));
  SetLogPath(path_);
  Log("back");
  EXPECT_NE(testsupport::ReadFile(path_).find("back"), std::string::npos);
}

TEST(DownloadLog, FirstWriteOfARunEmptiesTheFileAndLinesStartWithCrLf) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "log.txt", "from the last run");
  LogFile& log = LogFile::instance();
  log.Restart();
  log.Write("Downloading 2004_1-EURUSD-");
  log.WriteNumber("Attempt ", 3);
  log << std::string(" tail ") << 7 << std::uint32_t{0xBEEF} << 0.5;
  EXPECT_EQ(testsupport::ReadFile(home.path() / "log.txt"),
            "\r\nDownloading 2004_1-EURUSD-\r\nAttempt 3 tail 7hBEEF0.500000");
  log.Restart();
}

TEST(LogHelpers, HexAndDump) {
  using namespace logutil;
  EXPECT_EQ(HexText("\x01\xAB\xff", 3), "01ABFF");
  unsigned char bytes[3];
  ASSERT_TRUE(BytesFromHex("01abFF", bytes, 3));
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_FALSE(BytesFromHex("0g", bytes, 1));
  EXPECT_EQ(ByteHex(10), "0A");
  // width 10 -> 3 bytes a line; the short last line is padded.
  EXPECT_EQ(HexDump("AB\x01" "C", 4, 10), "41 42 01  - AB.\n43        - C\n");
  EXPECT_EQ(HexDump("AB", 2, 0), "41 42  - AB\n");
  EXPECT_TRUE(std::regex_match(DateStamp(), std::regex(R"(\d{6})")));
  EXPECT_EQ(TrimLeft("xxabx", 'x'), "abx");
  EXPECT_EQ(TrimRight("xxabx", 'x'), "xxab");
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_EQ(NumberText(-12), "-12");
}
