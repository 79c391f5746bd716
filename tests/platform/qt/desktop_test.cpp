/*
 * Runs SoundPlayer with a shell script as the player program. The script logs its arguments, so
 * the log tells which path was passed, whether it came as one argument, and whether Play waited
 * for the script to end.
 */
#include "platform/qt/qt_desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "platform/sound/play_sound.h"
#include "tests/support/test_support.h"

namespace pq = platform::qt;
namespace snd = platform::sound;

namespace {

// A stand-in player program that writes what it was asked to play.
std::filesystem::path FakePlayer(const std::filesystem::path& dir, const std::filesystem::path& log) {
  auto script = dir / "player.sh";
  // The 0.2 s sleep separates the two modes: after a synchronous Play the line is there, after an
  // asynchronous one not yet. Each argument gets a line of its own, so a path split at a blank
  // would show as two.
  testsupport::WriteFile(script, "#!/bin/sh\nsleep 0.2\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

}  // namespace

TEST(SoundPlayer, PlaysProgramRelativeFilesAsOneArgument) {
  testsupport::ScopedHome home;
  testsupport::TempDir tools;
  const auto log = tools.path() / "played.txt";
  pq::SoundPlayer player(QString::fromStdString(FakePlayer(tools.path(), log).string()));

  EXPECT_EQ(pq::SoundFilePath("sound\\news.wav"), home.path() / "sound" / "news.wav");
  EXPECT_EQ(pq::SoundFilePath("/abs/x.wav"), "/abs/x.wav");

  std::filesystem::create_directories(home.path() / "sound");
  testsupport::WriteFile(home.path() / "sound" / "news.wav", "RIFF");
  // A shell would split this name at the blank and the semicolon and expand $(x), so it must
  // arrive literally.
  testsupport::WriteFile(home.path() / "sound" / "a b;$(x).wav", "RIFF");

  // A synchronous play returns when the player has finished.
  ASSERT_TRUE(player.Play("sound\\news.wav", snd::SND_FILENAME));
  EXPECT_EQ(testsupport::ReadFile(log), (home.path() / "sound" / "news.wav").string() + "\n");
  ASSERT_TRUE(player.Play("sound\\a b;$(x).wav", snd::SND_FILENAME));
  EXPECT_EQ(testsupport::ReadFile(log), (home.path() / "sound" / "news.wav").string() + "\n" +
                                            (home.path() / "sound" / "a b;$(x).wav").string() + "\n");

  // An asynchronous one returns at once and plays later.
  std::filesystem::remove(log);
  ASSERT_TRUE(player.Play("sound\\news.wav", snd::SND_ASYNC | snd::SND_FILENAME));
  EXPECT_FALSE(std::filesystem::exists(log));
  // Polls for at most 100 times 50 ms, about 5 s, and stops once the log appears.
  for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(log));

  EXPECT_FALSE(player.Play("sound\\missing.wav", snd::SND_FILENAME));
  EXPECT_FALSE(pq::SoundPlayer("/nonexistent/player").Play("sound\\news.wav", snd::SND_FILENAME));
}
