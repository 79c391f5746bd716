#pragma once
// The GIF pictures built into the program, by resource id (553 to 612 are
// the smileys). Empty for an id that has none.
#include <string_view>

namespace smileys {

std::string_view GifResource(int id);

}  // namespace smileys
