#pragma once
// A trading strategy's definition: the ".qvs" file of the scripts folder (or
// an entry of the system library, a built-in strategy) that names the
// signals a strategy runs, in order, with a free comment. It is a compiled
// script file of flags 0x40: after the magic and the flags, a reserved
// integer (0 for a new strategy, written back as read), the notes text and
// the list of signal names, then the end record.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace script {
class EL_LibraryReader;
}

inline constexpr const char* kStrategyFileExt = ".qvs";
inline constexpr unsigned kStrategyFileFlags = 0x40;
// The signals one strategy runs at most: the dialogs add no more, and a
// file that names more is damaged (it would take minutes to load).
inline constexpr std::size_t kMaxStrategySignals = 64;

struct StrategyDefinition {
  std::int32_t reserved = 0;
  std::string notes;
  std::vector<std::string> signals;

  // From a reader past the file's header; EL_DeserializationError for a
  // damaged file, and for one naming more than kMaxStrategySignals signals.
  void Read(script::EL_LibraryReader& reader);
  // The definition of that name (the scripts folder's file, else the system
  // library's entry); false when there is none or it is damaged.
  bool Load(const std::string& name);
  // The whole file, put in place through a temporary file;
  // EL_SerializationError when it cannot be written.
  void Write(const std::filesystem::path& path) const;
  // The same file as bytes, for a library (`fileName` names the entry).
  std::string Bytes(const std::string& fileName) const;
};
