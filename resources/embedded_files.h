#pragma once
// Data files that come with the program, built into it.
#include <span>
#include <string_view>

namespace resources {

struct EmbeddedFile {
  const char* name;  // the file's name, without a folder
  std::string_view bytes;
};

// The default screen layouts "Welcome1.scr" to "Welcome5.scr", in order.
std::span<const EmbeddedFile> WelcomeScreens();
// The chat's smiley pictures "553.gif" to "612.gif", in order.
std::span<const EmbeddedFile> SmileyPictures();

// The bank payment forms' print templates: "order.prx", "perevod.prx",
// "perechisl.prx" (windows-1251, CR LF).
std::span<const EmbeddedFile> PrintTemplates();

// The system library "sys.tll", compiled from resources/sys at build time
// (library corvant_sys_library).
std::span<const EmbeddedFile> SystemLibrary();

}  // namespace resources
