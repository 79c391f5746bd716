// A start over many copies of one length: the terminal started offline in a
// program folder whose "ini.xml" is far too long to be read (it is set
// aside unread at every start) while the folder already holds `copies`
// earlier copies of the same length, each of other bytes (they differ only
// in the middle, where no quick look tells them apart), against the same
// start with no copy there. Counter "ratio": the terminal's CPU time (user
// and system, its whole run) with the copies over that without; "wall_ratio"
// the same of the time to the first paint. Goal: at most 1.5.
//
// The copies are made as the program makes them (platform::files::MoveAside),
// so whatever it keeps beside them is there; they and the files set aside
// are sparse, so a thousand copies of many megabytes take little room. After
// each start its new copy is removed, so every start meets the same folder.
//
// The terminal is build/app/corvant beside this program's folder, or
// CORVANT_TERMINAL.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "platform/files/set_aside.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of `bytes` whose only data is a block naming `n` in its
// middle.
bool WriteSparse(const fs::path& path, std::uint64_t bytes, long n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::string block(4096, '<');
  const std::string mark = "damage " + std::to_string(n);
  block.replace(0, mark.size(), mark);
  const bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
                  ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(bytes / 2)) ==
                      static_cast<ssize_t>(block.size());
  return ::close(fd) == 0 && ok;
}

struct Run {
  double wallMicros = 0;  // to the first paint; 0 when none came
  double cpuSeconds = 0;  // user and system, the whole run
};

// The terminal started offline on `home`, ended at its first paint.
Run StartTerminal(const fs::path& home, const fs::path& xdg) {
  Run run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = bench::Spawn({bench::Terminal().string(), "-F"},
                                 {"QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + home.string(),
                                  "XDG_RUNTIME_DIR=" + xdg.string(), "CORVANT_AUTOLOGIN=1", "CORVANT_EXIT_AFTER_MS=1"},
                                 out[1]);
  ::close(out[1]);
  if (pid > 0) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
      if (run.wallMicros > 0) continue;  // drained to the end
      text.append(chunk, static_cast<std::size_t>(n));
      if (text.find("first paint") != std::string::npos)
        run.wallMicros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid)
      run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  ::close(out[0]);
  return run;
}

// A program folder with an over-long "ini.xml" and `copies` copies of it.
class Folder {
 public:
  Folder(const fs::path& root, const std::string& name, long copies, std::uint64_t bytes)
      : m_home(root / name), m_xdg(root / "xdg"), m_copies(copies), m_bytes(bytes) {
    fs::create_directories(m_home);
    const fs::path ini = m_home / "ini.xml";
    for (long n = 1; n <= copies; ++n)
      if (!WriteSparse(ini, bytes, n) || !platform::files::MoveAside(ini)) m_ok = false;
  }
  bool Ok() const { return m_ok; }

  // One start over a new damage; its copy is removed after it.
  Run Start() {
    const fs::path ini = m_home / "ini.xml";
    if (!WriteSparse(ini, m_bytes, 1000000 + m_next++)) return {};
    const Run run = StartTerminal(m_home, m_xdg);
    std::error_code ec;
    const fs::path made = platform::files::SetAsideName(ini, platform::files::kDamagedSuffix,
                                                        static_cast<int>(m_copies) + 1);
    if (!fs::remove(made, ec)) return {};  // the start set nothing aside
    return run;
  }

 private:
  fs::path m_home, m_xdg;
  long m_copies;
  std::uint64_t m_bytes;
  long m_next = 0;
  bool m_ok = true;
};

void BM_StartOverSameSizeCopies(benchmark::State& state) {
  if (!fs::exists(bench::Terminal())) {
    state.SkipWithError(("no terminal at " + bench::Terminal().string()).c_str());
    return;
  }
  const long copies = state.range(0);
  const std::uint64_t bytes = static_cast<std::uint64_t>(state.range(1)) << 20;
  const bench::RunFolder root("corvant-bench-startup-copies");
  Folder many(root.path, "many", copies, bytes), none(root.path, "none", 0, bytes);
  if (!many.Ok() || !none.Ok()) {
    state.SkipWithError("the copies could not be made");
    return;
  }
  // The first start of each writes the folder's files.
  if (many.Start().wallMicros <= 0 || none.Start().wallMicros <= 0) {
    state.SkipWithError("the terminal reported no first paint or set nothing aside");
    return;
  }
  double cpu = 0, anchorCpu = 0, wall = 0, anchorWall = 0;
  for (auto _ : state) {
    const Run without = none.Start();
    const Run with = many.Start();
    if (with.wallMicros <= 0 || without.wallMicros <= 0) {
      state.SkipWithError("the terminal reported no first paint or set nothing aside");
      return;
    }
    cpu += with.cpuSeconds;
    anchorCpu += without.cpuSeconds;
    wall += with.wallMicros;
    anchorWall += without.wallMicros;
    state.SetIterationTime(with.wallMicros / 1e6);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["anchor_cpu_ms"] = anchorCpu / n * 1e3;
  state.counters["ratio"] = anchorCpu > 0 ? cpu / anchorCpu : 0;
  state.counters["wall_ms"] = wall / n / 1e3;
  state.counters["anchor_wall_ms"] = anchorWall / n / 1e3;
  state.counters["wall_ratio"] = anchorWall > 0 ? wall / anchorWall : 0;
}
BENCHMARK(BM_StartOverSameSizeCopies)
    ->ArgNames({"copies", "mib"})
    ->Args({200, 64})
    ->Args({999, 5})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
