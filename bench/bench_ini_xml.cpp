// "ini.xml" read at the start as the terminal reads it (the file, its copy,
// the login's screens and what is told), for files of 256 KB and 1 MB of
// many users' lists: read whole; damaged with its copy beside it (restored
// from the copy); and damaged without a copy, salvaged from its bytes — a
// NUL in the first user's element, the file cut in half, and the whole
// file on one line with that NUL (a file the writer never makes, split at
// its tags).
// The salvage is one pass over the bytes: a megabyte takes about four
// times what a quarter does. Each iteration writes the file back in place
// and removes what the reading set aside, outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/core/ini_xml.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { None, NulEarly, Cut, OneLine };

// Screens are counted, never opened.
class CountedScreens : public ScreenSink {
 public:
  bool LoadScreen(const std::string&, const std::string&, bool) override { return ++m_count > 0; }
  void SaveLastScreenAs(const std::string&) override {}
  bool LoadScreenBytes(const std::string&, const std::string&) override { return ++m_count > 0; }
  void KeepListed(const StoredScreen&, std::size_t) override {}
  std::size_t ScreenCount() const override { return m_count; }
  void Notice(const std::string& text) override { m_told += text.size(); }

 private:
  std::size_t m_count = 0;
  std::size_t m_told = 0;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Users u0, u1, ... of ten screens each, half of them of another folder,
// as the writer lays them out, to about `bytes`.
std::string ManyLists(std::size_t bytes) {
  std::string users;
  for (int u = 0; users.size() < bytes; ++u) {
    const std::string login = "u" + std::to_string(u);
    users += "\r\n\t<user login=\"" + login + "\">\r\n\t\t<screens>";
    for (int s = 0; s < 10; ++s) {
      const bool outside = s % 2 == 1;
      users += std::string("\r\n\t\t\t<path isRelative=\"") + (outside ? "0" : "1") + "\" name=\"Screen " +
               std::to_string(s) + "\">" + (outside ? "/mnt/shared/screens/" : "") + login + "_Screen" +
               std::to_string(s) + ".scr</path>";
    }
    users += "\r\n\t\t</screens>\r\n\t</user>";
  }
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">\r\n\t<Sounds>\r\n\t\t"
         "<SysMsg>true</SysMsg>\r\n\t\t<News>true</News>\r\n\t\t<StratOrder>true</StratOrder>\r\n\t</Sounds>" +
         users + "\r\n</Velmora_Parameters>";
}

std::string Damaged(std::string bytes, Damage damage) {
  switch (damage) {
    case Damage::None:
      return bytes;
    case Damage::NulEarly:
      return bytes.insert(bytes.find("u0_Screen2"), 1, '\0');
    case Damage::Cut:
      return bytes.substr(0, bytes.size() / 2);
    case Damage::OneLine:
      std::erase(bytes, '\n');
      std::erase(bytes, '\r');
      std::erase(bytes, '\t');
      return bytes.insert(bytes.find("u0_Screen2"), 1, '\0');
  }
  return bytes;
}

void BM_IniXmlStart(benchmark::State& state, Damage damage, bool withCopy) {
  char pattern[] = "/tmp/corvant_bench_ini_xml_XXXXXX";
  if (!::mkdtemp(pattern)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const fs::path home = pattern;
  ::setenv("CORVANT_HOME", home.c_str(), 1);
  const std::string good = ManyLists(static_cast<std::size_t>(state.range(0)));
  const std::string bytes = Damaged(good, damage);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(home)) fs::remove_all(entry.path());
    WriteBytes(home / "ini.xml", bytes);
    if (withCopy) WriteBytes(home / "ini.xml.copy", good);
    state.ResumeTiming();
    IniXml ini;
    ini.Read();
    CountedScreens screens;
    ReadIniXmlScreens(ini, "u3", true, screens);
    benchmark::DoNotOptimize(screens.ScreenCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  fs::remove_all(home);
  ::unsetenv("CORVANT_HOME");
}

}  // namespace

BENCHMARK_CAPTURE(BM_IniXmlStart, whole, Damage::None, true)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniXmlStart, restored_from_copy, Damage::NulEarly, true)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniXmlStart, salvaged_nul_early, Damage::NulEarly, false)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniXmlStart, salvaged_cut, Damage::Cut, false)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniXmlStart, salvaged_one_line, Damage::OneLine, false)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
