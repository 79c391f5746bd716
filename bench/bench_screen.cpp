// Screens: building the windows of a screen of ten empty views from its
// file (read, checked and built), and saving them again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/ui/screen.h"

namespace {

// Writes a screen file into a temporary folder and times CScreen loading and showing it, then
// saving it. Both benchmarks first make sure of a QApplication, which Qt needs before any widget;
// it is created once, never deleted, and keeps a reference to argc, hence the statics. The fixture
// then writes the file and sets the host before a CScreen exists, and outlives every screen built
// on it.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-screen";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

// Two rows of five empty views over the tab strip.
std::string TenViews() {
  // Five panes of 200 across and two of 300 down make 1000 by 600; the grid node around them
  // declares 8 more each way.
  std::string panes;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c)
      panes += "<Node row=\"" + std::to_string(r) + "\" col=\"" + std::to_string(c) +
               "\" LEVEL=\"2\" CLASS=\"2\"><View type=\"1\" name=\"Empty\"></View><cx>200</cx><cy>300</cy></Node>";
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Screen name=\"Ten\" version=\"2\"><Nodes>"
         "<Node row=\"-1\" col=\"-1\" LEVEL=\"0\" CLASS=\"1\"><rows>2</rows><cols>1</cols><Nodes>"
         "<Node row=\"0\" col=\"0\" LEVEL=\"1\" CLASS=\"0\"><rows>2</rows><cols>5</cols><Nodes>" +
         panes +
         "</Nodes><cx>1008</cx><cy>608</cy></Node>"
         "<Node row=\"1\" col=\"0\" LEVEL=\"1\" CLASS=\"3\"><cx>1000</cx><cy>37</cy></Node>"
         "</Nodes><cx>1008</cx><cy>648</cy></Node></Nodes></Screen>";
}

struct Fixture {
  QWidget frame;
  shell::ScreenList screens;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvant-bench-screen";
  Fixture() {
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // screen loads it.
    std::ofstream(dir / "ten.scr", std::ios::binary) << TenViews();
    frame.resize(1000, 640);
    CScreen::SetHost({&frame, &screens, "bench", dir.string() + "/", {}, {}, {}});
  }
  ~Fixture() {
    // The host holds pointers to frame and screens, so it is cleared here, before those members
    // are destroyed.
    CScreen::SetHost({});
    std::filesystem::remove_all(dir);
  }
};

void BM_ScreenBuildTenViews(benchmark::State& state) {
  EnsureApp();
  Fixture f;
  for (auto _ : state) {
    // A new screen for each iteration; its destruction falls inside the timed part too.
    CScreen screen;
    screen.Load((f.dir / "ten.scr").string());
    screen.Show();
    benchmark::DoNotOptimize(screen.GetRootSplitter());
    // The events left by showing the screen are handled off the clock.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScreenBuildTenViews)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScreenSaveTenViews(benchmark::State& state) {
  EnsureApp();
  Fixture f;
  CScreen screen;
  screen.Load((f.dir / "ten.scr").string());
  screen.Show();
  // A separate name leaves ten.scr as it was, and the folder's removal takes this file along.
  const std::string out = (f.dir / "out.scr").string();
  for (auto _ : state) benchmark::DoNotOptimize(screen.SaveAs(out));
}
BENCHMARK(BM_ScreenSaveTenViews)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
