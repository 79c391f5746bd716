#pragma once
// The desktop services the GUI installs behind the platform seams: the
// browser for web addresses, and a sound player for PlaySound.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace platform::qt {

// A sound name as the program gives it ("sound\news.wav": relative to the
// program folder, Windows separators) as a file path.
std::filesystem::path SoundFilePath(const std::string& name);

// Plays sound files with the desktop's command-line player (the sound
// server's, else ALSA's). Asynchronous plays return at once; the others
// return when the sound has finished.
class SoundPlayer {
 public:
  // `program` empty: the first of "paplay", "pw-play", "aplay" on the PATH.
  explicit SoundPlayer(QString program = {});
  // False when there is no player or no such file (nothing plays).
  bool Play(const std::string& name, unsigned flags) const;
  const QString& Program() const { return m_program; }

 private:
  QString m_program;
};

// Opens http and https addresses in the desktop's browser.
void InstallQtUrlOpener();
// Installs a SoundPlayer as the program's PlaySound player.
void InstallQtSoundPlayer();

}  // namespace platform::qt
