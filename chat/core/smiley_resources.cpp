/*
 * Looks up a built-in GIF by comparing embedded file names with the decimal id plus ".gif".
 */
#include "chat/core/smiley_resources.h"

#include <string>

#include "resources/embedded_files.h"

namespace smileys {

std::string_view GifResource(int id) {
  const std::string name = std::to_string(id) + ".gif";
  for (const resources::EmbeddedFile& file : resources::SmileyPictures())
    if (name == file.name) return file.bytes;
  return {};
}

}  // namespace smileys
