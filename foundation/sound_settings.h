#pragma once
// SoundSettings: whether a sound is played on a new system message, on new
// news headlines and on an order sent by a strategy. All on until the
// screen settings file is read; the sound settings dialog changes them.
// Read from any thread.
#include <atomic>

struct SoundSettings {
  // The program's settings.
  static SoundSettings& Global();

  std::atomic<bool> sysMsg{true};
  std::atomic<bool> news{true};
  std::atomic<bool> stratOrder{true};
};
