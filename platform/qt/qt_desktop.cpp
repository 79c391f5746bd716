/*
 * Connects the program's hooks for sounds, web addresses and files to the desktop. The Install
 * functions hand lambdas to the platform seams. The sound one holds a SoundPlayer, which looks for
 * its command-line player once, when it is made, and later turns a sound name into a path and runs
 * the player on it.
 */
#include "platform/qt/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <system_error>

#include "platform/paths/paths.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/open_url.h"

namespace platform::qt {

std::filesystem::path SoundFilePath(const std::string& name) {
  std::string file = name;
  // A backslash is an ordinary character in a file name here, so without this "sound\news.wav"
  // would be one name and no folder.
  std::replace(file.begin(), file.end(), '\\', '/');
  std::filesystem::path path(file);
  if (path.is_absolute()) return path;
  return platform::paths::ProgramFolder() / path;
}

SoundPlayer::SoundPlayer(QString program) : m_program(std::move(program)) {
  if (!m_program.isEmpty()) return;
  for (const char* candidate : {"paplay", "pw-play", "aplay"}) {
    m_program = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
    if (!m_program.isEmpty()) return;
  }
}

bool SoundPlayer::Play(const std::string& name, unsigned flags) const {
  if (m_program.isEmpty()) return false;
  const auto path = SoundFilePath(name);
  std::error_code ec;
  // The error_code form does not throw: a path that cannot be examined counts as no such file.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // The file is one argument of the player, never a command line.
  const QStringList args{QString::fromStdString(path.string())};
  // True here means only that the player started; the waiting form below also needs it to exit
  // with 0.
  if (flags & platform::sound::SND_ASYNC) return QProcess::startDetached(m_program, args);
  return QProcess::execute(m_program, args) == 0;
}

void InstallQtUrlOpener() {
  platform::ui::SetUrlOpener([](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  });
  platform::ui::SetFileOpener([](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  });
}

void InstallQtSoundPlayer() {
  platform::sound::SetPlayer([player = SoundPlayer()](const std::string& name, unsigned flags) {
    // A tone has no file: the desktop's own bell stands in for it.
    if (flags & platform::sound::SND_TONE) return QApplication::beep();
    player.Play(name, flags);
  });
}

}  // namespace platform::qt
