// The screen list of a start-up without windows: a screen loads when its
// file is there, and what the settings file tells the trader is kept. With
// the fixtures of screen lists as the terminal writes them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/ini_xml.h"
#include "tests/support/test_support.h"

namespace testsupport {

class FileScreens : public ScreenSink {
 public:
  bool LoadScreen(const std::string& path, const std::string&, bool) override {
    tried.push_back(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    loaded.push_back(path);
    return true;
  }
  void SaveLastScreenAs(const std::string& path) override {
    std::filesystem::copy_file(loaded.back(), path, std::filesystem::copy_options::overwrite_existing);
    loaded.back() = path;
  }
  bool LoadScreenBytes(const std::string& bytes, const std::string& path) override {
    fromProgram.push_back(path);
    WriteFile(path, bytes);
    loaded.push_back(path);
    return true;
  }
  void KeepListed(const StoredScreen& entry, std::size_t position) override {
    kept.push_back(entry.path + "@" + std::to_string(position));
  }
  std::size_t ScreenCount() const override { return loaded.size(); }
  void Notice(const std::string& text) override { notices.push_back(text); }
  // All notices in one text.
  std::string Told() const {
    std::string all;
    for (const std::string& notice : notices) all += notice + "\n";
    return all;
  }
  std::vector<std::string> tried, loaded, notices, kept, fromProgram;
};

// A screen file whose head names its screen, as every saved one does.
inline std::string ScreenFile(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Screen name=\"" + name +
         "\" version=\"2\">\r\n\t<Nodes/>\r\n</Screen>";
}

// One entry of a list as the terminal writes it (windows-1251 bytes of an
// ASCII name and file).
inline std::string PathOf(const std::string& file, const std::string& name, const char* relative = "1") {
  return std::string("\r\n\t\t\t<path isRelative=\"") + relative + "\" name=\"" + name + "\">" + file + "</path>";
}

// A user's element holding `paths` (PathOf entries).
inline std::string UserOf(const std::string& login, const std::string& paths) {
  return "\r\n\t<user login=\"" + login + "\">\r\n\t\t<screens>" + paths + "\r\n\t\t</screens>\r\n\t</user>";
}

// A whole file of users' elements, with the sounds.
inline std::string FileOf(const std::string& users) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">\r\n\t<Sounds>\r\n\t\t"
         "<SysMsg>true</SysMsg>\r\n\t\t<News>true</News>\r\n\t\t<StratOrder>true</StratOrder>\r\n\t</Sounds>" +
         users + "\r\n</Velmora_Parameters>";
}

// The file of one user "u".
inline std::string ListOf(const std::string& paths) { return FileOf(UserOf("u", paths)); }

}  // namespace testsupport
