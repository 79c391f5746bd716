/*
 * Writes the program's two logs and holds small text and system helpers. Log sends a message to
 * the console stream and then to the diagnostic file, which OpenLog opens on demand, setting a
 * full one aside. The stream, path, size and bound of that file live in one DiagnosticLog, whose
 * lock Log and the setters take before touching them. LogFile stands apart with its own lock and
 * stream: its writers go through AppendLocked, which opens the file at the first write. Neither
 * log needs setting up before its first message.
 */
#include "foundation/log.h"

#include <limits.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <utility>

#include "foundation/socket_exception.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"

namespace {

// Constructed on first use so that logging from other static constructors
// is safe.
struct DiagnosticLog {
  std::mutex lock;
  std::ofstream stream;
  std::filesystem::path path;  // empty: the default in the program folder
  std::ostream* console = &std::cout;
  std::uintmax_t size = 0;     // bytes in the open file
  std::uintmax_t bound = 0;    // 0: kLogSizeBound
};

DiagnosticLog& Diag() {
  static DiagnosticLog* log = new DiagnosticLog;  // lives to the very end of the process
  return *log;
}

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Fills a tm of its own through localtime_r, so threads share no buffer. A result that does not
// fit in buf makes strftime return 0, which gives an empty string.
std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[128];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::filesystem::path DefaultLogPath() { return platform::paths::ProgramFolder() / "Brimla.log"; }

// Opens the log file for the line to come: appended to what the file holds,
// or, when that would pass the bound, in a fresh file, the full one set
// aside under its one old name (replacing the copy set aside before; a file
// that cannot be moved is emptied instead, so the bound holds either way).
// A header first.
void OpenLog(DiagnosticLog& d, std::uintmax_t lineBytes) {
  // The caller holds d.lock. The size is measured anew at each opening, because the file may hold
  // lines from an earlier run.
  const auto path = d.path.empty() ? DefaultLogPath() : d.path;
  const std::string header = "****************New Log*****************  " + LocalTime("%x") + "\n";
  std::error_code ec;
  std::uintmax_t held = std::filesystem::file_size(path, ec);
  // A missing file reports an error here and counts as empty.
  if (ec) held = 0;
  d.stream.clear();
  // An empty file is never set aside, so a single line longer than the bound is still written, and
  // the line after it starts the next file.
  if (held > 0 && held + header.size() + lineBytes > (d.bound ? d.bound : kLogSizeBound)) {
    std::filesystem::rename(path, LogSetAsidePath(path), ec);
    d.stream.open(path, std::ios::out | (ec ? std::ios::trunc : std::ios::app));
    held = 0;
  } else {
    d.stream.open(path, std::ios::out | std::ios::app);
  }
  d.size = held;
  if (!d.stream.is_open()) return;
  d.stream << header;
  d.size += header.size();
}

}  // namespace

void Log(const std::string& message) {
  try {
    DiagnosticLog& d = Diag();
    std::lock_guard guard(d.lock);
    const long tid = ThreadId();
    // The console copy goes out before the file is touched, so a message still shows there when
    // the file cannot be opened.
    if (d.console) *d.console << tid << " " << LocalTime("%H:%M:%S") << " " << message << std::endl;
    const std::string line = std::to_string(tid) + ": " + LocalTime("%x %X") + " " + message + "\n";
    // A file that the line would take past the bound goes aside; the line
    // opens the fresh one.
    if (d.stream.is_open() && d.size + line.size() > (d.bound ? d.bound : kLogSizeBound)) d.stream.close();
    // OpenLog repeats the size test with the header added, so a file closed just above for its
    // size is set aside here. With a bound of 100, 90 bytes held and a line of 20, 110 is over the
    // bound in both tests.
    if (!d.stream.is_open()) OpenLog(d, line.size());
    if (d.stream.is_open()) {
      d.stream << line << std::flush;
      d.size += line.size();
      if (!d.stream) d.stream.close();  // try again with the next message
    }
  } catch (...) {
    // The log never fails towards its caller.
  }
}

void SetLogPath(const std::filesystem::path& path) {
  DiagnosticLog& d = Diag();
  std::lock_guard guard(d.lock);
  // Closing is what makes the next Log call open the new path; while the stream stays open, d.path
  // is not looked at.
  if (d.stream.is_open()) d.stream.close();
  d.path = path;
}

void SetLogConsole(std::ostream* stream) {
  DiagnosticLog& d = Diag();
  std::lock_guard guard(d.lock);
  d.console = stream;
}

std::filesystem::path LogPath() {
  DiagnosticLog& d = Diag();
  std::lock_guard guard(d.lock);
  return d.path.empty() ? DefaultLogPath() : d.path;
}

std::uintmax_t SetLogSizeBound(std::uintmax_t bytes) {
  DiagnosticLog& d = Diag();
  std::lock_guard guard(d.lock);
  // The old value comes back raw, 0 included, so a test can hand it in again to restore the former
  // state. Log reads the bound for each line, so a change applies from the next message.
  return std::exchange(d.bound, bytes);
}

std::filesystem::path LogSetAsidePath(const std::filesystem::path& log) {
  std::filesystem::path old = log;
  // Appends to the whole name instead of replacing the extension, so Brimla.log becomes
  // Brimla.log.old in the same folder.
  old += ".old";
  return old;
}

// ---------------------------------------------------------------------------

LogFile& LogFile::instance() {
  static LogFile* file = new LogFile;  // writers may run until the process ends
  return *file;
}

LogFile::~LogFile() = default;

// The caller holds m_lock. Opening truncates, so m_opened must stay true after the first success,
// or each write would wipe the ones before it. A failed opening leaves it false, and the next
// write tries again.
bool LogFile::OpenLocked() {
  if (m_opened) return true;
  m_file.clear();
  m_file.open(platform::paths::ProgramFolder() / "log.txt",
              std::ios::out | std::ios::trunc | std::ios::binary);
  m_opened = m_file.is_open();
  return m_opened;
}

void LogFile::AppendLocked(std::string_view bytes) {
  if (!OpenLocked()) return;  // skipped while the file cannot be opened
  m_file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  m_file.flush();
}

void LogFile::Write(const std::string& text) {
  std::lock_guard guard(m_lock);
  // The line break and the text go out as one piece under one lock, so no other thread's text can
  // land between them.
  AppendLocked("\r\n" + text);
}

void LogFile::WriteNumber(const std::string& text, int number) {
  std::lock_guard guard(m_lock);
  AppendLocked("\r\n" + text + std::to_string(number));
}

void LogFile::WriteLineBreak() {
  std::lock_guard guard(m_lock);
  AppendLocked("\r\n");
}

void LogFile::WriteText(const std::string& text) {
  std::lock_guard guard(m_lock);
  AppendLocked(text);
}

// Each << takes the lock by itself, so pieces of a chained expression can be interleaved with
// other threads' output. Use Write for a line that must stay together.
LogFile& LogFile::operator<<(const std::string& text) {
  WriteText(text);
  return *this;
}

LogFile& LogFile::operator<<(int number) {
  WriteText(std::to_string(number));
  return *this;
}

LogFile& LogFile::operator<<(std::uint32_t value) {
  WriteText(platform::text::FormatC("h%X", value));
  return *this;
}

LogFile& LogFile::operator<<(double value) {
  WriteText(platform::text::FormatC("%f", value));
  return *this;
}

void LogFile::Restart() {
  std::lock_guard guard(m_lock);
  if (m_file.is_open()) m_file.close();
  // With the flag cleared, the next write runs OpenLocked again, which truncates the file.
  m_opened = false;
}

// ---------------------------------------------------------------------------

namespace logutil {

std::string SystemMessageText(int error_code) {
  char buf[512];
  // The GNU form may return a pointer to a fixed string and leave buf untouched, so only the
  // returned pointer is used.
  const char* text = strerror_r(error_code, buf, sizeof buf);  // GNU form
  return text ? std::string(text).substr(0, 511) : std::string();
}

std::string HexText(const void* bytes, std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) out += ByteHex(p[i]);
  return out;
}

// Reads exactly the first 2 * n characters, in either letter case, and ignores anything after
// them. Text that is too short is refused before the buffer is touched.
bool BytesFromHex(std::string_view text, void* buffer, std::size_t n) {
  if (text.size() < 2 * n) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < n; ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    // Bytes decoded before the bad digit are already in the buffer, so its contents mean nothing
    // after false.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

std::filesystem::path CurrentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  if (ec) throw SOCKETSERVER::CException("GetCurrentDirectory()", "Failed to get current directory");
  return p;
}

std::string DateStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // tm_mon counts from 0 and tm_year from 1900: a tm_year of 109 gives 109 % 100 = 9, printed as
  // 09.
  return platform::text::FormatC("%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
}

std::string ByteHex(unsigned char byte) { return platform::text::FormatC("%02X", byte); }

std::string HexDump(const void* data, std::size_t n, std::size_t width) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Each byte takes three columns, two digits and a space: a width of 16 gives (16 - 1) / 3 = 5
  // bytes per line. At least one byte is shown however small the width, and width 0 puts
  // everything on one line. The width covers the hex part only; the text column comes on top.
  const std::size_t per_line = width == 0 ? n : std::max<std::size_t>((width - 1) / 3, 1);
  std::string out;
  for (std::size_t start = 0; start < n; start += per_line) {
    const std::size_t count = std::min(per_line, n - start);
    for (std::size_t i = 0; i < count; ++i) out += ByteHex(p[start + i]) + " ";
    // Pads a short last line with three blanks per absent byte, so its text column lines up with
    // the lines above.
    for (std::size_t i = count; i < per_line; ++i) out += "   ";
    out += " - ";
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char c = p[start + i];
      // Bytes outside printable ASCII show as a dot, so control characters cannot break up the
      // dump.
      out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    out += "\n";
  }
  return out;
}

const std::string& ComputerName() {
  // Looked up once, at the first call; a later change of the host name is not seen.
  static const std::string name = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    return gethostname(buf, sizeof buf) == 0 && buf[0] ? std::string(buf) : std::string("UNAVAILABLE");
  }();
  return name;
}

const std::string& UserName() {
  static const std::string name = [] {
    // getpwuid returns a record that later calls may overwrite, so the name is copied out at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return std::string(pw->pw_name);
    return std::string("UNAVAILABLE");
  }();
  return name;
}

const std::string& ProgramFileName() {
  static const std::string name = [] {
    std::error_code ec;
    // On Linux this link points to the running executable, so the result is its path, not just the
    // file name.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("UNAVAILABLE") : p.string();
  }();
  return name;
}

std::string TrimLeft(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return std::string(text);
}

std::string TrimRight(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return std::string(text);
}

std::string ProductVersion() {
#ifdef CORVANT_VERSION
  // The macro must expand to something a std::string can be built from, such as a string literal.
  return CORVANT_VERSION;
#else
  return {};
#endif
}

std::string NumberText(int number) { return std::to_string(number); }

}  // namespace logutil
