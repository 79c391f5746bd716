/*
 * Checks how screen names and logins become file paths, how the welcome files are installed, and
 * how stream numbers are held by chart views. The file tests each work in a temporary folder of
 * their own. The unnamed-screen counter, the dialog handler and the write fault outlive a single
 * call, so the tests that change them put them back before they end.
 */
#include "shell/core/screen_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/ui/dialogs.h"
#include "resources/embedded_files.h"
#include "shell/core/stream_slot_table.h"
#include "tests/support/test_support.h"

namespace {

TEST(ScreenPaths, NamesBecomeSafeFileNames) {
  // Forbidden characters turn into "_" before the dots and spaces at the ends are stripped: "../x"
  // becomes ".._x", then "_x". A name with nothing left falls back to "Screen". In the last case
  // the two-byte letter would bring the stem to 101 bytes, so it is dropped whole.
  const std::pair<std::string, std::string> cases[] = {
      {"Main", "Main"},
      {"../x", "_x"},
      {"..\\..\\win", "_.._win"},
      {"a/b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"  .hidden. ", "hidden"},
      {"...", "Screen"},
      {"", "Screen"},
      {"Рынок\t1", "Рынок_1"},
      {std::string(99, 'a') + "Ж", std::string(99, 'a')},  // not cut inside a character
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(shell::SafeScreenFileStem(name), stem) << name;
}

TEST(ScreenPaths, DefaultPathsCarryTheLoginAndNeverTakeAnotherFile) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  EXPECT_EQ(shell::DefaultScreenPath(folder, "ivan", "Main", nullptr), folder + "ivan_Main.scr");
  // The login is percent-encoded while the name goes through the stem rules: "%2E.%2Fa", the
  // joining "_", then "_.._b". An empty login drops the joining "_" as well.
  EXPECT_EQ(shell::DefaultScreenPath(folder, "../a", "../../b", nullptr), folder + "%2E.%2Fa__.._b.scr");
  EXPECT_EQ(shell::DefaultScreenPath(folder, "", "Main", nullptr), folder + "Main.scr");

  testsupport::WriteFile(folder + "ivan_Main.scr", "x");
  const std::set<std::string> used{folder + "ivan_Main_2.scr"};
  const auto taken = [&](const std::string& path) { return used.count(path) > 0; };
  // The plain name exists on disk and the callback claims _2, so both sources are consulted and
  // the numbering reaches _3.
  EXPECT_EQ(shell::DefaultScreenPath(folder, "ivan", "Main", taken), folder + "ivan_Main_3.scr");
}

TEST(ScreenPaths, UnnamedScreensSkipNumbersWhoseFilesAreTaken) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  // The counter keeps its value between calls, so it has to start from zero for the numbers below
  // to hold.
  shell::UnnamedScreenCounter() = 0;
  testsupport::WriteFile(folder + "u_New0.scr", "from an earlier run");
  const std::set<std::string> used{folder + "u_New1.scr"};
  const auto taken = [&](const std::string& path) { return used.count(path) > 0; };
  // New0 is ruled out by the file on disk and New1 by the callback.
  EXPECT_EQ(shell::NextUnnamedScreenName(folder, "u", taken), "New2");
  // No file was made for New2, yet it is not offered again, because the counter has moved past it.
  EXPECT_EQ(shell::NextUnnamedScreenName(folder, "u", taken), "New3");
  // Another user's files do not count.
  shell::UnnamedScreenCounter() = 0;
  EXPECT_EQ(shell::NextUnnamedScreenName(folder, "v", taken), "New0");
  shell::UnnamedScreenCounter() = 0;
}

TEST(ScreenPaths, WelcomeScreensAreInstalledOnlyWhenMissing) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  testsupport::WriteFile(folder + "Welcome2.scr", "the user's own");
  ASSERT_TRUE(shell::InstallWelcomeScreens(folder));
  for (const auto& file : resources::WelcomeScreens()) {
    const std::string bytes = testsupport::ReadFile(folder + file.name);
    if (std::string(file.name) == "Welcome2.scr") EXPECT_EQ(bytes, "the user's own");
    else EXPECT_EQ(bytes, file.bytes) << file.name;
  }
  // The target folder does not exist, so the files cannot be written and the call reports failure.
  EXPECT_FALSE(shell::InstallWelcomeScreens(folder + "missing/"));
}

// A first start on a full disk: the welcome screens cannot be written, so
// the terminal would show one empty screen without a word. The box names
// the files and the reason, once a run for the folder; what is there stays.
TEST(ScreenPaths, WelcomeScreensThatCannotBeWrittenAreTold) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  testsupport::WriteFile(folder + "Welcome2.scr", "the user's own");
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  // The earlier handler is kept so that the last line can restore it for later tests.
  const auto previousDialogs = platform::ui::SetDialogHandler(dialogs);
  // Makes writes fail with ENOSPC. The user's Welcome2.scr has to be written before this point.
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  EXPECT_FALSE(shell::InstallWelcomeScreens(folder));
  ASSERT_EQ(dialogs->Records().size(), 1u);
  const std::string text = dialogs->Records()[0].text;
  // Welcome2.scr is absent from the list because it already exists and was not attempted.
  EXPECT_NE(text.find("Стартовые экраны (Welcome1.scr, Welcome3.scr, Welcome4.scr, Welcome5.scr) не записаны в папку " +
                      folder + ": На устройстве не осталось места."),
            std::string::npos)
      << text;
  EXPECT_EQ(testsupport::ReadFile(folder + "Welcome2.scr"), "the user's own");
  EXPECT_FALSE(std::filesystem::exists(folder + "Welcome1.scr"));

  EXPECT_FALSE(shell::InstallWelcomeScreens(folder)) << "the next logon";
  EXPECT_EQ(dialogs->Records().size(), 1u) << "told once";
  // An empty function clears the fault. Without this the retry below would fail too, and so could
  // writes in later tests.
  platform::files::SetWriteFault({});
  EXPECT_TRUE(shell::InstallWelcomeScreens(folder)) << "with room again";
  EXPECT_TRUE(std::filesystem::exists(folder + "Welcome1.scr"));
  EXPECT_EQ(dialogs->Records().size(), 1u);
  platform::ui::SetDialogHandler(previousDialogs);
}

TEST(StreamSlotTable, StreamsTwoToFiftyEachHeldByOneView) {
  StreamSlotTable slots;
  // Made-up addresses that serve as identities. They point at no object, so the table may compare
  // them but must not dereference them.
  auto* a = reinterpret_cast<Gpp_ChartView*>(0x10);
  auto* b = reinterpret_cast<Gpp_ChartView*>(0x20);
  // 1 and 51 lie just outside the range 2 to 50. Such numbers are refused by both calls and have
  // no view.
  for (const int n : {1, 51, 0, -1}) {
    EXPECT_FALSE(slots.registerView(n, a)) << n;
    EXPECT_FALSE(slots.release(n, a)) << n;
    EXPECT_EQ(slots.viewAt(n), nullptr);
  }
  EXPECT_TRUE(slots.registerView(2, a));
  EXPECT_FALSE(slots.registerView(2, b));
  EXPECT_EQ(slots.viewAt(2), a);
  EXPECT_TRUE(slots.registerView(50, b));
  // A view's own hold does not count as taken, so the same slot answers differently for a and b.
  EXPECT_FALSE(slots.isTakenByOther(2, a));
  EXPECT_TRUE(slots.isTakenByOther(2, b));
  EXPECT_FALSE(slots.isFree(2));
  EXPECT_FALSE(slots.release(2, b));  // only its holder frees a slot
  EXPECT_EQ(slots.viewAt(2), a);
  EXPECT_FALSE(slots.release(3, a));  // a free slot is not this view's
  EXPECT_TRUE(slots.release(2, a));
  EXPECT_TRUE(slots.isFree(2));
  EXPECT_FALSE(slots.isTakenByOther(2, b));
}

}  // namespace
