#pragma once
// The diagnostic log ("Brimla.log" in the program folder, grown from run to
// run, one header line per run) and the download log ("log.txt", emptied at
// the first write of each run).
//
// The diagnostic log is bounded: a message that would take the file past
// kLogSizeBound sets the file aside as "Brimla.log.old" (replacing the copy
// set aside before) and goes to a fresh file that starts with the header,
// as at the start of a run. So the log and its one old copy hold at most
// about twice the bound, however much a run (or a hostile server) makes it
// write, and the latest lines are always there.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

// Writes the message with the thread id and the time to standard output and
// to the diagnostic log file. Safe from any thread; never throws; whole lines
// only.
void Log(const std::string& message);

// Points the diagnostic log at another file; the next message opens it (and
// writes a new header). An empty path returns to the default,
// <program folder>/Brimla.log.
void SetLogPath(const std::filesystem::path& path);
// Where the console copy of each message goes: standard output by default;
// command-line tools whose standard output is their result send it to
// standard error instead; null drops the console copy.
void SetLogConsole(std::ostream* stream);
std::filesystem::path LogPath();

// The bound of the diagnostic log file (see above).
inline constexpr std::uintmax_t kLogSizeBound = 8u << 20;
// Tests: another bound in bytes (0: kLogSizeBound); returns the one before.
std::uintmax_t SetLogSizeBound(std::uintmax_t bytes);
// Where the log's older part is set aside: "<log>.old".
std::filesystem::path LogSetAsidePath(const std::filesystem::path& log);

class LogFile {
 public:
  static LogFile& instance();

  void Write(const std::string& text);                   // "\r\n" + text
  void WriteNumber(const std::string& text, int number);  // "\r\n" + text + number
  void WriteLineBreak();                                  // "\r\n"
  void WriteText(const std::string& text);                // text, no line break

  LogFile& operator<<(const std::string& text);
  LogFile& operator<<(int number);            // "%d"
  LogFile& operator<<(std::uint32_t value);   // "h%X"
  LogFile& operator<<(double value);          // "%f"

  // Closes the file so that the next write starts the file afresh, as at the
  // start of a run (tests and the probe use it).
  void Restart();

  virtual ~LogFile();

 private:
  LogFile() = default;
  bool OpenLocked();
  void AppendLocked(std::string_view bytes);

  std::ofstream m_file;
  bool m_opened = false;
  std::mutex m_lock;
};

// Small helpers of the log unit.
namespace logutil {

std::string SystemMessageText(int error_code);
std::string HexText(const void* bytes, std::size_t n);           // "0AFF..."
bool BytesFromHex(std::string_view text, void* buffer, std::size_t n);
std::filesystem::path CurrentDirectory();                        // throws SOCKETSERVER::CException
std::string DateStamp();                                         // UTC "%02d%02d%02d" day month yy
std::string ByteHex(unsigned char byte);                         // "%02X"
std::string HexDump(const void* data, std::size_t n, std::size_t width);
const std::string& ComputerName();
const std::string& UserName();
const std::string& ProgramFileName();
std::string TrimLeft(std::string_view text, char c);
std::string TrimRight(std::string_view text, char c);
std::string ProductVersion();
std::string NumberText(int number);

}  // namespace logutil
