/*
 * Creates the shared settings on first use, once across threads.
 */
#include "foundation/sound_settings.h"

SoundSettings& SoundSettings::Global() {
  static SoundSettings settings;
  return settings;
}
