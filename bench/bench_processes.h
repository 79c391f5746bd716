#pragma once
// The programs a benchmark runs beside itself: the terminal, the local
// dealing server and the core harness, found in the build folder beside the
// benchmark's own (or where CORVANT_TERMINAL, CORVANT_DEALER and
// CORVANT_PROBE say), and the dealer running with its demo data (or another
// data file) on free loopback ports; a program's CPU time and the machine's
// load.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

inline fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

inline fs::path ProgramPath(const char* variable, const fs::path& inBuild) {
  if (const char* given = std::getenv(variable)) return given;
  return SelfFolder() / ".." / inBuild;
}
inline fs::path Terminal() { return ProgramPath("CORVANT_TERMINAL", fs::path("app") / "corvant"); }
inline fs::path Dealer() {
  return ProgramPath("CORVANT_DEALER", fs::path("tools") / "corvant-dealer" / "corvant-dealer");
}
inline fs::path Probe() { return ProgramPath("CORVANT_PROBE", fs::path("tools") / "corvant-probe"); }

#ifdef CORVANT_BENCH_SOURCE_DIR
// The demo data of the local dealing server in the source tree.
inline fs::path DemoFolder() { return fs::path(CORVANT_BENCH_SOURCE_DIR) / "tools" / "corvant-dealer" / "demo"; }
#endif

// A folder of one run's files under the temporary folder (its name and the
// process id), holding a private "xdg" runtime folder; removed at exit.
struct RunFolder {
  fs::path path;
  explicit RunFolder(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(path / "xdg");
    fs::permissions(path / "xdg", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~RunFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
};

// Starts a program with `args` (the first is its path) and the process's
// environment plus `env`; its standard output goes to `outFd` (-1:
// /dev/null), its standard error to /dev/null. The process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// CPU seconds (user and system) a process has used, from /proc; -1 once it
// has gone.
inline double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  // The fields after the command's closing parenthesis: state is field 3,
  // utime 14 and stime 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The one-minute load average.
inline double LoadAverage() {
  std::ifstream load("/proc/loadavg");
  double one = 0;
  load >> one;
  return one;
}

// A program started with its standard output read to the end on a thread
// of its own; `started` waits for its first line holding `mark`.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string mark)
      : m_mark(std::move(mark)) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = bench::Spawn(args, env, out[1]);
    ::close(out[1]);
    if (m_pid < 0) {
      ::close(out[0]);
      return;
    }
    m_reader = std::thread([this, fd = out[0]] {
      std::string text;
      char chunk[4096];
      for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        if (m_marked) continue;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.find(m_mark) != std::string::npos) {
          std::lock_guard lock(m_lock);
          m_marked = true;
          m_changed.notify_all();
        }
      }
      ::close(fd);
      std::lock_guard lock(m_lock);
      m_ended = true;
      m_changed.notify_all();
    });
  }
  ~Child() {
    Stop();
    if (m_reader.joinable()) m_reader.join();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }
  bool Started(std::chrono::seconds timeout) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, timeout, [this] { return m_marked || m_ended; });
    return m_marked;
  }
  // Waits up to `timeout` for the program to end by itself, then ends it.
  void Stop(std::chrono::seconds timeout = std::chrono::seconds(0)) {
    if (m_pid <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_mark;
  std::thread m_reader;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_marked = false;  // under m_lock (written on the reader's thread)
  bool m_ended = false;   // under m_lock
};

// The local dealing server with a data file (the demo data when none is
// given) and the demo's web folders, on free loopback ports; its log is read
// on a thread of its own to the end.
class DemoDealer {
 public:
  explicit DemoDealer(const fs::path& data = {}) {
#ifdef CORVANT_BENCH_SOURCE_DIR
    const fs::path demo = DemoFolder();
    const fs::path file = data.empty() ? demo / "demo.dealer" : data;
    const std::vector<std::string> args = {Dealer().string(), "--port", "0", "--data", file.string(),
                                           "--update", (demo / "update").string()};
#else
    const std::vector<std::string> args = {Dealer().string(), "--port", "0", "--data", data.string()};
#endif
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = Spawn(args, {}, out[1]);
    ::close(out[1]);
    if (m_pid < 0) {
      ::close(out[0]);
      return;
    }
    m_reader = std::thread([this, fd = out[0]] { ReadLog(fd); });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_ended || Ready(); });
  }
  ~DemoDealer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable()) m_reader.join();
  }
  DemoDealer(const DemoDealer&) = delete;
  DemoDealer& operator=(const DemoDealer&) = delete;

  bool Running() const {
    std::lock_guard lock(m_lock);
    return Ready();
  }
  int Port() const {
    std::lock_guard lock(m_lock);
    return m_port;
  }
  // The settings file that points the terminal at this dealer, as scripts/run writes it.
  std::string SettingsFile() const {
    std::lock_guard lock(m_lock);
    const std::string port = std::to_string(m_port);
    std::string ini = "[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=" + port + "\nport res=" + port + "\n";
    if (!m_web.empty()) ini += "web=" + m_web + "\n";
    return ini;
  }

 private:
  bool Ready() const {
#ifdef CORVANT_BENCH_SOURCE_DIR
    return m_port > 0 && !m_web.empty();
#else
    return m_port > 0;
#endif
  }
  void ReadLog(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      std::lock_guard lock(m_lock);
      if (Ready()) continue;  // drained only
      text.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t lf; (lf = text.find('\n')) != std::string::npos; text.erase(0, lf + 1)) {
        const std::string line = text.substr(0, lf);
        const std::string listening = "dealer: listening on 127.0.0.1:", web = "dealer: web folders at ";
        if (line.rfind(listening, 0) == 0) m_port = std::atoi(line.c_str() + listening.size());
        if (line.rfind(web, 0) == 0) m_web = line.substr(web.size());
      }
      m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }

  pid_t m_pid = -1;
  std::thread m_reader;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  int m_port = 0;        // under m_lock
  std::string m_web;     // under m_lock
  bool m_ended = false;  // under m_lock
};

}  // namespace bench
