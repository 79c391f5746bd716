// The installer launcher: packing and finding the payload, a whole run
// (the installer runs, its file goes, the code is recorded), and the runs
// that must stop: a copy already running, a planted link, nothing packed, an
// installer that cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "installer/launcher.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialogs.h"
#include "tests/support/test_support.h"

namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class NoticeRecorder : public platform::ui::HeadlessDialogs {
 public:
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    notices.push_back(caption + " | " + text);
  }
  std::vector<std::string> notices;
};

struct LauncherFixture : ::testing::Test {
  testsupport::TempDir dir;
  testsupport::ScopedEnv documents{"XDG_DOCUMENTS_DIR", (dir.path() / "docs").string()};
  testsupport::ScopedEnv registry{"CORVANT_REGISTRY", (dir.path() / "registry").string()};
  testsupport::ScopedEnv mark{"QVRU_TEST_MARK", (dir.path() / "ran").string()};
  std::shared_ptr<NoticeRecorder> boxes = std::make_shared<NoticeRecorder>();
  std::filesystem::path packed = dir.path() / "qvru";

  std::shared_ptr<platform::ui::DialogHandler> previous;

  void SetUp() override { previous = platform::ui::SetDialogHandler(boxes); }
  void TearDown() override { platform::ui::SetDialogHandler(previous); }
  void PackScript(const std::string& script, const std::string& code) {
    WriteFile(dir.path() / "launcher", std::string("launcher program \0 bytes", 24));
    WriteFile(dir.path() / "payload", script);
    std::string error;
    ASSERT_TRUE(installer::Pack(dir.path() / "launcher", dir.path() / "payload", packed, code, &error)) << error;
  }
  std::filesystem::path Intermediate() const { return dir.path() / "docs" / installer::kIntermediateName; }
};

TEST_F(LauncherFixture, PackedPayloadIsFoundWithItsCode) {
  PackScript("#!/bin/sh\nexit 0\n", "X7");
  const auto payload = installer::FindPayload(packed);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->offset, 24u);
  EXPECT_EQ(payload->size, 17u);
  EXPECT_EQ(payload->promoCode, "X7");
  EXPECT_EQ(FileText(packed).size(), 24u + 17u + installer::kTrailerBytes);

  EXPECT_FALSE(installer::FindPayload(dir.path() / "launcher")) << "an unpacked launcher has no payload";
  std::string error;
  EXPECT_FALSE(installer::Pack(dir.path() / "launcher", dir.path() / "payload", dir.path() / "x",
                               std::string(20, 'C'), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(LauncherFixture, AWholeRunStartsTheInstallerRemovesItAndRecordsTheCode) {
  PackScript("#!/bin/sh\necho \"$0\" > \"$QVRU_TEST_MARK\"\n", "X7");
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kDone);
  EXPECT_EQ(FileText(dir.path() / "ran"), Intermediate().string() + "\n") << "the installer ran from the documents folder";
  EXPECT_FALSE(std::filesystem::exists(Intermediate()));
  EXPECT_EQ(platform::registry::ReadString("FxHvC_Reg", "PromoCode").value_or("(none)"), "X7");
  EXPECT_TRUE(boxes->notices.empty());

  WriteFile(Intermediate(), "an old installer");
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kDone) << "an old file is overwritten";
  EXPECT_FALSE(std::filesystem::exists(Intermediate()));
}

TEST_F(LauncherFixture, RunsThatStop) {
  PackScript("#!/bin/sh\necho ran > \"$QVRU_TEST_MARK\"\n", "X7");
  std::filesystem::create_directories(Intermediate().parent_path());
  {
    // Another copy holds the file while its installer runs.
    WriteFile(Intermediate(), "the other copy's installer");
    const int held = ::open(Intermediate().c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kCannotWrite);
    ::close(held);
    EXPECT_EQ(FileText(Intermediate()), "the other copy's installer");
    ASSERT_EQ(boxes->notices.size(), 1u);
    EXPECT_EQ(boxes->notices[0], "Velmora Installation Error | Can't create intermediate file");
    std::filesystem::remove(Intermediate());
  }
  {
    // A link planted in its place is not followed.
    WriteFile(dir.path() / "victim", "keep");
    std::filesystem::create_symlink(dir.path() / "victim", Intermediate());
    EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kCannotWrite);
    EXPECT_EQ(FileText(dir.path() / "victim"), "keep");
    std::filesystem::remove(Intermediate());
  }
  EXPECT_EQ(installer::RunLauncher(dir.path() / "launcher"), installer::LaunchResult::kNoPayload);
  PackScript(std::string("\x7f" "ELFnot a program", 16), "X7");
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kCannotStart);
  EXPECT_TRUE(std::filesystem::exists(Intermediate())) << "a file that could not start stays";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
  EXPECT_FALSE(platform::registry::ReadString("FxHvC_Reg", "PromoCode")) << "no code without an installer run";
  for (auto result : {installer::LaunchResult::kNoDocuments, installer::LaunchResult::kNoPayload,
                      installer::LaunchResult::kCannotWrite, installer::LaunchResult::kCannotStart})
    EXPECT_EQ(installer::ExitCode(result), 1);
  EXPECT_EQ(installer::ExitCode(installer::LaunchResult::kDone), 0);
}

}  // namespace
