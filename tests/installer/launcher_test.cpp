// The installer launcher: packing and finding the payload, a whole run
// (the installer runs, its file goes, the code is recorded), a user's file
// of the same name, and the runs that must stop: a copy already running,
// damaged payloads, an installer that fails.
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

// Reads a file whole, in binary so that NUL bytes survive. A missing file gives an empty string
// just as an empty one does, so the tests below ask std::filesystem::exists when absence matters.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is a temporary, closed at the end of the statement, so the launcher run that follows
// sees every byte. It makes no folders: the parent must exist.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Stands in for the message boxes during a run and keeps each as "caption | text", so a test can
// check how many were shown and what they said.
class NoticeRecorder : public platform::ui::HeadlessDialogs {
 public:
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    notices.push_back(caption + " | " + text);
  }
  std::vector<std::string> notices;
};

struct LauncherFixture : ::testing::Test {
  // Declared first because the members below build their paths from it; being destroyed last, it
  // also outlives the environment overrides that point into it.
  testsupport::TempDir dir;
  testsupport::ScopedEnv documents{"XDG_DOCUMENTS_DIR", (dir.path() / "docs").string()};
  testsupport::ScopedEnv registry{"CORVANT_REGISTRY", (dir.path() / "registry").string()};
  // The packed scripts inherit this variable and write to the file it names, so that file exists
  // only if an installer really ran.
  testsupport::ScopedEnv mark{"QVRU_TEST_MARK", (dir.path() / "ran").string()};
  // Shared with the dialog code, so the fixture can still read the notices after SetUp hands the
  // recorder over.
  std::shared_ptr<NoticeRecorder> boxes = std::make_shared<NoticeRecorder>();
  std::filesystem::path packed = dir.path() / "qvru";

  std::shared_ptr<platform::ui::DialogHandler> previous;

  // The handler is global to the process; the one it replaces is kept for TearDown to put back, or
  // later tests would go on writing into this recorder.
  void SetUp() override { previous = platform::ui::SetDialogHandler(boxes); }
  void TearDown() override { platform::ui::SetDialogHandler(previous); }
  // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, not
  // the test that called it.
  void PackScript(const std::string& script, const std::string& code) {
    // The length is given because the text holds a NUL: 17 bytes, the NUL and 6 more make 24,
    // while a plain literal would stop at 17.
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
  // The payload starts right after the launcher's 24 bytes. The script's two lines are 10 and 7
  // bytes, hence the size of 17, and the trailer closes the file.
  EXPECT_EQ(payload->offset, 24u);
  EXPECT_EQ(payload->size, 17u);
  EXPECT_EQ(payload->promoCode, "X7");
  EXPECT_EQ(FileText(packed).size(), 24u + 17u + installer::kTrailerBytes);

  EXPECT_FALSE(installer::FindPayload(dir.path() / "launcher")) << "an unpacked launcher has no payload";
  std::string error;
  // A code of 20 characters is too long: packing is refused with a message, not done with a
  // shortened code.
  EXPECT_FALSE(installer::Pack(dir.path() / "launcher", dir.path() / "payload", dir.path() / "x",
                               std::string(20, 'C'), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(LauncherFixture, AWholeRunStartsTheInstallerRemovesItAndRecordsTheCode) {
  // The script writes its own path, $0, into the mark file, which shows where the launcher put it
  // and started it from; echo adds the newline compared below.
  PackScript("#!/bin/sh\necho \"$0\" > \"$QVRU_TEST_MARK\"\n", "X7");
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kDone);
  EXPECT_EQ(FileText(dir.path() / "ran"), Intermediate().string() + "\n") << "the installer ran from the documents folder";
  EXPECT_FALSE(std::filesystem::exists(Intermediate()));
  EXPECT_EQ(platform::registry::ReadString("FxHvC_Reg", "PromoCode").value_or("(none)"), "X7");
  EXPECT_TRUE(boxes->notices.empty());

  // The user's own file of that name is neither written nor removed: the
  // installer takes the next name.
  WriteFile(Intermediate(), "the user's own file");
  // The user's file is unlocked, so the launcher moves on to another name; a locked one stops the
  // run, as RunsThatStop shows. The docs folder needed for writing it was left by the first run.
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kDone);
  EXPECT_EQ(FileText(Intermediate()), "the user's own file");
  const std::filesystem::path second = dir.path() / "docs" / "qvinstall-2.exe";
  EXPECT_EQ(FileText(dir.path() / "ran"), second.string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(boxes->notices.empty());
}

TEST_F(LauncherFixture, RunsThatStop) {
  PackScript("#!/bin/sh\necho ran > \"$QVRU_TEST_MARK\"\n", "X7");
  // No run has happened yet in this test, so the folder has to be made before a file can be put in
  // it.
  std::filesystem::create_directories(Intermediate().parent_path());
  {
    // Another copy holds the file while its installer runs.
    WriteFile(Intermediate(), "the other copy's installer");
    const int held = ::open(Intermediate().c_str(), O_RDONLY);
    // A flock belongs to the open file, not to the process, so this lock blocks the launcher's own
    // open of the same file even though RunLauncher runs in this very process. Closing the
    // descriptor releases it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kCannotWrite);
    ::close(held);
    EXPECT_EQ(FileText(Intermediate()), "the other copy's installer");
    ASSERT_EQ(boxes->notices.size(), 1u);
    EXPECT_EQ(boxes->notices[0], "Velmora Installation Error | Can't create intermediate file");
    std::filesystem::remove(Intermediate());
  }
  {
    // A link planted in its place is not followed, nor removed.
    WriteFile(dir.path() / "victim", "keep");
    std::filesystem::create_symlink(dir.path() / "victim", Intermediate());
    // The run succeeds under another name. Had the link been followed, the victim would hold the
    // script instead of "keep".
    EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kDone);
    EXPECT_EQ(FileText(dir.path() / "victim"), "keep");
    // is_symlink looks at the link itself, so this fails if the launcher removed it or put a plain
    // file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(Intermediate()));
    std::filesystem::remove(Intermediate());
    std::filesystem::remove(dir.path() / "ran");
    platform::registry::DeleteValue("FxHvC_Reg", "PromoCode");
  }
  // These five results all become 1, so the exit code alone does not tell which of them stopped
  // the run.
  for (auto result : {installer::LaunchResult::kNoDocuments, installer::LaunchResult::kNoPayload,
                      installer::LaunchResult::kCannotWrite, installer::LaunchResult::kCannotStart,
                      installer::LaunchResult::kInstallerFailed})
    EXPECT_EQ(installer::ExitCode(result), 1);
  EXPECT_EQ(installer::ExitCode(installer::LaunchResult::kDone), 0);
}

// Damaged launchers: each refusal shows the launcher's box, and nothing the
// launcher wrote stays in the documents folder.
TEST_F(LauncherFixture, ADamagedPayloadGivesTheBoxAndLeavesNoFile) {
  PackScript("#!/bin/sh\necho ran > \"$QVRU_TEST_MARK\"\n", "X7");
  const std::string good = FileText(packed);
  // The same 24 bytes PackScript uses as the launcher, here the front of the hand-made files
  // below.
  const std::string program(std::string("launcher program \0 bytes", 24));
  std::string random(4096, '\0');
  // Computed from the index, so the bytes are the same on every run. They begin 00 BB, which is
  // neither a script's "#!" nor the start of an ELF program.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string sizePastTheEnd = good;
  // The trailer opens with the payload size, eight bytes, lowest first. Setting byte 6 to 1 adds
  // 2^48 to it, far more than the file holds.
  sizePastTheEnd[sizePastTheEnd.size() - installer::kTrailerBytes + 6] = '\x01';
  const struct {
    const char* what;
    // The hand-made trailers are a size and 20 bytes for the code. "\0\x10" followed by zeros is
    // 0x1000, the 4096 random bytes, and 7 is the length of the cut ELF header. That header is
    // split after "\x7f" because the E would otherwise be read as another hex digit.
    std::string bytes;
    // A trailer that does not fit the file gives kNoPayload. The last two cases have sizes that do
    // fit, so their payload is found and the run gets as far as trying to start it.
    installer::LaunchResult result;
    const char* text;
  } cases[] = {
      {"nothing packed", program, installer::LaunchResult::kNoPayload,
       "The installation package is missing or damaged"},
      {"trailer cut short", good.substr(0, good.size() - 5), installer::LaunchResult::kNoPayload,
       "The installation package is missing or damaged"},
      {"size field past the file", sizePastTheEnd, installer::LaunchResult::kNoPayload,
       "The installation package is missing or damaged"},
      {"random bytes", program + random + std::string("\0\x10\0\0\0\0\0\0", 8) + std::string(20, '\0'),
       installer::LaunchResult::kCannotStart, "Can't start the installer: the installation package is damaged"},
      {"a program cut short",
       program +
           std::string("\x7f"
                       "ELF\x02\x01\x01",
                       7) +
           std::string("\x07\0\0\0\0\0\0\0", 8) + std::string(20, '\0'),
       installer::LaunchResult::kCannotStart, "Can't start the installer: the installation package is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must show exactly one box, so those of the case before are dropped.
    boxes->notices.clear();
    WriteFile(packed, c.bytes);
    EXPECT_EQ(installer::RunLauncher(packed), c.result);
    ASSERT_EQ(boxes->notices.size(), 1u);
    EXPECT_EQ(boxes->notices[0], std::string("Velmora Installation Error | ") + c.text);
    // is_empty throws when the folder does not exist, so it has to be there even after the runs
    // that found no payload.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "docs")) << "nothing left in the documents folder";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
    EXPECT_FALSE(platform::registry::ReadString("FxHvC_Reg", "PromoCode")) << "no code without an installer run";
  }
}

// The installer's exit status is looked at: a failed installation says so
// (the code is recorded all the same, as for a cancelled one).
TEST_F(LauncherFixture, AnInstallerThatFailsIsTold) {
  PackScript("#!/bin/sh\nexit 3\n", "X7");
  // The script starts and then exits with 3, so unlike a payload that cannot be started this run
  // still records the code and removes the file.
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kInstallerFailed);
  ASSERT_EQ(boxes->notices.size(), 1u);
  EXPECT_EQ(boxes->notices[0], "Velmora Installation Error | The installer ended with exit code 3");
  EXPECT_FALSE(std::filesystem::exists(Intermediate()));
  EXPECT_EQ(platform::registry::ReadString("FxHvC_Reg", "PromoCode").value_or("(none)"), "X7");

  boxes->notices.clear();
  // $$ is the shell's own process id: the script kills itself, so there is no exit code and the
  // box names the signal instead.
  PackScript("#!/bin/sh\nkill -9 $$\n", "X7");
  EXPECT_EQ(installer::RunLauncher(packed), installer::LaunchResult::kInstallerFailed);
  ASSERT_EQ(boxes->notices.size(), 1u);
  EXPECT_EQ(boxes->notices[0], "Velmora Installation Error | The installer stopped unexpectedly (signal 9)");
}

}  // namespace
