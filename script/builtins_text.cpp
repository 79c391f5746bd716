/*
 * Implements the script words for text, sound, files and printing. A name is looked up in Ops, and
 * the word built from it evaluates its arguments and passes them to the plain EL_ functions. FILE
 * and PRINT meet in one mutex-guarded, process-wide table: FILE opens a file and returns an id,
 * and PRINT, given that id first, writes one line and closes the file. CloseRun releases what a
 * run opened but did not print to.
 */
#include "script/builtins_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/paths/paths.h"
#include "platform/sound/play_sound.h"
#include "platform/text/text.h"
#include "script/el_numeric.h"

namespace script {

namespace {

// printf would build a text as long as asked; no number needs more.
constexpr int kMaxPrecision = 340;
constexpr int kMaxWidth = 1024;

// Byte offsets of the characters of a UTF-8 text, and the end.
std::vector<std::size_t> CharStarts(std::string_view text) {
  // "aé" is three bytes and gives {0, 1, 3}, so the character count is the size minus one, and an
  // empty text gives {0}. The loop relies on DecodeUtf8 moving pos forward.
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    starts.push_back(pos);
    platform::text::DecodeUtf8(text, pos);
  }
  starts.push_back(text.size());
  return starts;
}

// Takes byte offsets from starts, so a cut falls between characters. For starts {0, 1, 3, 6},
// first 1 and count 5, last is min(3, 6) = 3 and bytes 1 to 5 are returned.
std::string Chars(std::string_view text, const std::vector<std::size_t>& starts, std::size_t first, std::size_t count) {
  const std::size_t n = starts.size() - 1;
  if (first >= n) return {};
  const std::size_t last = std::min(n, first + count);
  return std::string(text.substr(starts[first], starts[last] - starts[first]));
}

}  // namespace

std::string EL_NumToStr(double value, int decimals) {
  return platform::text::FormatC("%.*f", std::min(decimals, kMaxPrecision), value);
}

std::string EL_FormatNumber(double value, int width, int decimals) {
  width = std::clamp(width, -kMaxWidth, kMaxWidth);
  return platform::text::FormatC("%*.*f", width, std::min(decimals, kMaxPrecision), value);
}

std::string EL_MidStr(std::string_view text, int start, int count) {
  const auto starts = CharStarts(text);
  if (count < 0) count = 0;
  // A start of 0 or below reads from the first character without shortening count: start -3 with
  // count 2 gives the first two characters.
  const std::size_t first = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  return Chars(text, starts, first, static_cast<std::size_t>(count));
}

std::string EL_LeftStr(std::string_view text, int count) {
  // A negative count must leave here, since the cast to size_t would turn it into a huge one and
  // return the whole text.
  if (count < 0) return {};
  return Chars(text, CharStarts(text), 0, static_cast<std::size_t>(count));
}

std::string EL_RightStr(std::string_view text, int count) {
  if (count < 0) return {};
  const auto starts = CharStarts(text);
  const std::size_t n = starts.size() - 1;
  // Capping at n keeps n - c from wrapping below zero: three characters with count 5 give c = 3
  // and a start of 0.
  const std::size_t c = std::min(n, static_cast<std::size_t>(count));
  return Chars(text, starts, n - c, c);
}

bool EL_PlaySound(const std::string& sound) {
  namespace snd = platform::sound;
  // System sounds by their exact names; anything else is a file.
  static const std::map<std::string, unsigned> beeps = {
      {"", snd::MB_SIMPLEBEEP},
      {"SystemAsterisk", snd::MB_ICONINFORMATION},
      {"SystemExclamation", snd::MB_ICONWARNING},
      {"SystemHand", snd::MB_ICONERROR},
      {"SystemQuestion", snd::MB_ICONQUESTION},
      {"SystemDefault", snd::MB_OK},
  };
  const auto it = beeps.find(sound);
  if (it != beeps.end()) return snd::MessageBeep(it->second);
  return snd::PlaySound(sound, snd::SND_FILENAME);
}

// ---- files

namespace {

// The run is a tag compared by address, not dereferenced; path is the normalized full path by
// which Open finds a file already open.
struct OpenFile {
  const void* run;
  int fd;
  std::string path;
};

struct FileTable {
  std::mutex lock;
  std::map<uint32_t, OpenFile> files;
  // Ids never repeat in a process and start far above small numbers, so a
  // plain number printed first is never taken for a file.
  uint32_t next = 0x10000;
  std::filesystem::path folder;
  bool folderSet = false;
};

FileTable& Table() {
  static FileTable table;
  return table;
}

// The relative path a script named, or empty when it is refused.
std::filesystem::path SafeRelative(std::string_view name) {
  std::string n(name);
  // Backslashes become slashes first so that the checks below see both kinds as separators:
  // "logs\a.txt" passes as logs/a.txt, while "..\a.txt" is refused for its ".." part.
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.empty() || n.find('\0') != std::string::npos || n.front() == '/' || n.find(':') != std::string::npos) return {};
  std::filesystem::path rel(n);
  for (const auto& part : rel) {
    const std::string p = part.string();
    // A trailing slash yields an empty last part, so a name written as a folder is refused too.
    if (p.empty() || p == "." || p == "..") return {};
  }
  return rel;
}

bool ToId(double value, uint32_t& id) {
  // Written as a negation so that NaN fails as well; the range test must come before the cast,
  // which is undefined outside uint32_t. A fraction is dropped, so 65536.7 means id 65536.
  if (!(value >= 0 && value < 4294967296.0)) return false;
  id = static_cast<uint32_t>(value);
  return static_cast<double>(id) == std::trunc(value);
}

}  // namespace

std::filesystem::path EL_ScriptFiles::Folder() {
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  return t.folderSet ? t.folder : platform::paths::SubFolder("FILES");
}

void EL_ScriptFiles::SetFolder(std::filesystem::path folder) {
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  t.folder = std::move(folder);
  t.folderSet = true;
}

double EL_ScriptFiles::Open(const void* run, std::string_view name) {
  const std::filesystem::path rel = SafeRelative(name);
  if (rel.empty()) return InvalidId;
  // Folder takes the table's mutex itself, and std::mutex is not recursive, so this call must come
  // before the guard below.
  const std::filesystem::path folder = Folder();
  const std::filesystem::path full = folder / rel;
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  if (t.files.size() >= static_cast<std::size_t>(MaxOpen)) return InvalidId;
  const std::string key = full.lexically_normal().string();
  for (const auto& [id, f] : t.files) {
    if (f.path == key) return InvalidId;  // the open file admits readers only
  }
  std::error_code ec;
  std::filesystem::create_directories(full.parent_path(), ec);
  const int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return InvalidId;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return InvalidId;
  }
  const uint32_t id = t.next++;
  // 0xFFFFFFFF equals InvalidId, so the counter restarts before handing it out.
  if (t.next == 0xFFFFFFFFu) t.next = 0x10000;
  t.files[id] = OpenFile{run, fd, key};
  return id;
}

bool EL_ScriptFiles::IsOpen(const void* run, double value) {
  uint32_t id;
  if (!ToId(value, id)) return false;
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  const auto it = t.files.find(id);
  return it != t.files.end() && it->second.run == run;
}

bool EL_ScriptFiles::AppendAndClose(const void* run, double value, const std::string& line) {
  uint32_t id;
  if (!ToId(value, id)) return false;
  int fd;
  {
    FileTable& t = Table();
    std::lock_guard guard(t.lock);
    const auto it = t.files.find(id);
    if (it == t.files.end() || it->second.run != run) return false;
    fd = it->second.fd;
    // Erasing under the lock leaves this call the sole owner of fd, so CloseRun cannot close it a
    // second time, and the write below runs without holding up other runs.
    t.files.erase(it);
  }
  const std::string bytes = platform::text::ToCp1251(line) + "\r\n";
  // The file was opened without O_APPEND or O_TRUNC, so without this seek the line would overwrite
  // the start of the file. If the seek fails, nothing is written but the file is still closed.
  if (::lseek(fd, 0, SEEK_END) >= 0) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w <= 0) break;  // write errors are not reported to the script
      done += static_cast<std::size_t>(w);
    }
  }
  ::close(fd);
  return true;
}

void EL_ScriptFiles::CloseRun(const void* run) {
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  for (auto it = t.files.begin(); it != t.files.end();) {
    if (it->second.run == run) {
      ::close(it->second.fd);
      it = t.files.erase(it);
    } else {
      ++it;
    }
  }
}

int EL_ScriptFiles::OpenCount() {
  FileTable& t = Table();
  std::lock_guard guard(t.lock);
  return static_cast<int>(t.files.size());
}

// ---- words

namespace {

// Linux names the tracing process in this file: "TracerPid:" is 10 characters and atoi skips the
// tab after it, so a pid gives true and 0 gives false. An unreadable file also gives false.
bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

enum class Op { NumToStr, MidStr, RightStr, LeftStr, UpperStr, Format, File, PlaySound, MessageLog, Halt };

// Keys match exactly, so names must arrive in upper case.
const std::map<std::string, Op, std::less<>>& Ops() {
  static const std::map<std::string, Op, std::less<>> ops = {
      {"FILE", Op::File},         {"MESSAGELOG", Op::MessageLog}, {"HALT", Op::Halt},
      {"NUMTOSTR", Op::NumToStr}, {"MIDSTR", Op::MidStr},         {"RIGHTSTR", Op::RightStr},
      {"LEFTSTR", Op::LeftStr},   {"UPPERSTR", Op::UpperStr},     {"%FORMAT%", Op::Format},
      {"PLAYSOUND", Op::PlaySound},
  };
  return ops;
}

int ResultTypeOf(Op op) {
  switch (op) {
    case Op::File: case Op::MessageLog: case Op::Halt: return EL_TypeNumber;
    case Op::PlaySound: return EL_TypeBool;
    default: return EL_TypeText;
  }
}

class TextBuiltin : public EL_BuiltinWord {
 public:
  TextBuiltin(std::string_view name, Op op) : EL_BuiltinWord(name, ResultTypeOf(op)), m_op(op) {}

  std::string GetString(EL_RunState& s, int n, EL_IndexList* ix) override {
    auto num = [&](int i) { return ArgNumber(s, i, n, ix); };
    switch (m_op) {
      case Op::NumToStr: {
        // Arguments go into locals first because C++ leaves the evaluation order of call arguments
        // open, and script expressions can have effects.
        const double v = num(0);
        return EL_NumToStr(v, ArgCount() >= 2 ? EL_ToInt(num(1)) : 0);
      }
      case Op::Format: {
        const double v = num(0);
        const int width = ArgCount() >= 2 ? EL_ToInt(num(1)) : 0;
        const int decimals = ArgCount() >= 3 ? EL_ToInt(num(2)) : 0;
        return EL_FormatNumber(v, width, decimals);
      }
      case Op::MidStr: {
        const std::string text = ArgString(s, 0, n, ix);
        const int start = EL_ToInt(num(1));
        return EL_MidStr(text, start, EL_ToInt(num(2)));
      }
      case Op::LeftStr: {
        const std::string text = ArgString(s, 0, n, ix);
        return EL_LeftStr(text, EL_ToInt(num(1)));
      }
      case Op::RightStr: {
        const std::string text = ArgString(s, 0, n, ix);
        return EL_RightStr(text, EL_ToInt(num(1)));
      }
      case Op::UpperStr: return platform::text::UpperCase(ArgString(s, 0, n, ix));
      default: return EL_Word::GetString(s, n, ix);
    }
  }

  bool GetBool(EL_RunState& s, int n, EL_IndexList* ix) override {
    if (m_op != Op::PlaySound) return EL_Word::GetBool(s, n, ix);
    return EL_PlaySound(ArgString(s, 0, n, ix));
  }

  double GetNumber(EL_RunState& s, int n, EL_IndexList* ix) override {
    switch (m_op) {
      // Each evaluation opens the file, so evaluating the same name again before PRINT closes it
      // gives InvalidId.
      case Op::File: return EL_ScriptFiles::Open(s.m_context, ArgString(s, 0, 0, nullptr));
      case Op::MessageLog: return 0;
      case Op::Halt:
        // Without a tracer SIGTRAP would by default end the process, so HALT does nothing then.
        if (DebuggerAttached()) std::raise(SIGTRAP);
        return 0;
      default: return EL_BuiltinWord::GetNumber(s, n, ix);
    }
  }

 private:
  Op m_op;
};

class PrintWord : public EL_BuiltinWord {
 public:
  explicit PrintWord(EL_PrintOutput* output) : EL_BuiltinWord("PRINT"), m_output(output) {}

  double GetNumber(EL_RunState& s, int, EL_IndexList*) override {
    std::string text;
    bool toFile = false;
    double fileId = 0;
    for (int i = 0; i < ArgCount(); ++i) {
      ELang_Expression* arg = Arg(i);
      switch (arg->ResultType()) {
        case EL_TypeNumber: {
          const double v = arg->GetNumber(s, 0, nullptr);
          // Only the first argument can name the file, and its id is left out of the line. A
          // number that is no open id of this run, InvalidId included, is printed as text.
          if (i == 0 && EL_ScriptFiles::IsOpen(s.m_context, v)) {
            toFile = true;
            fileId = v;
          } else {
            text += platform::text::FormatC("%g", v);
          }
          break;
        }
        case EL_TypeBool: text += arg->GetBool(s, 0, nullptr) ? "true" : "false"; break;
        default: text += arg->GetString(s, 0, nullptr); break;
      }
    }
    if (toFile) EL_ScriptFiles::AppendAndClose(s.m_context, fileId, text);
    else if (m_output) m_output->AppendOutput(text);
    return 0;
  }

 private:
  // Not owned and may be null, which drops the text; a non-null output must outlive the word.
  EL_PrintOutput* m_output;
};

}  // namespace

std::unique_ptr<EL_Word> EL_MakePrintWord(EL_PrintOutput* output) { return std::make_unique<PrintWord>(output); }

bool EL_IsTextBuiltin(std::string_view name) { return Ops().count(name) != 0; }

std::unique_ptr<EL_Word> EL_MakeTextBuiltin(std::string_view name) {
  const auto it = Ops().find(name);
  if (it == Ops().end()) return nullptr;
  return std::make_unique<TextBuiltin>(name, it->second);
}

}  // namespace script
