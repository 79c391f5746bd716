#pragma once
// Compiled script files (".ftl", ".itl", ".stl") and their typed primitives.
//
// Layout: "QVCS", 32-bit flags, the source text (flag 8), the kind settings
// and the node stream (flag 4), the 8-byte end record. Integers are 32-bit
// little-endian, doubles 8 bytes, texts a 32-bit length and windows-1251
// bytes, lists a 32-bit count and the elements.
//
// The writer builds the file in memory and puts it in place whole when it is
// committed (a temporary file renamed), so a failed save leaves the old
// file. The reader holds the file's bytes and checks every length and count
// against the bytes that are left: a truncated or damaged file is an
// EL_DeserializationError, never a read past the end or a huge allocation.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/colorref.h"
#include "script/el_exceptions.h"

namespace script {

class ELang_Node;
class ELang_Script;

inline constexpr uint32_t EL_FileMagic = 0x53435651;  // "QVCS" in little-endian bytes

enum EL_FileFlags : uint32_t {
  EL_FlagIndicator = 1,
  EL_FlagFunction = 2,
  EL_FlagLibrary = 3,
  EL_FlagTree = 4,
  EL_FlagSource = 8,
  EL_FlagFromLibrary = 0x10,
  EL_FlagSignal = 0x20,
  EL_FlagStrategy = 0x40,  // a strategy definition (strategy/strategy_definition.h)
};

inline const char* EL_FunctionFileExt() { return ".ftl"; }
inline const char* EL_IndicatorFileExt() { return ".itl"; }
inline const char* EL_SignalFileExt() { return ".stl"; }
inline const char* EL_LibraryFileExt() { return ".tll"; }
// A compiled script or library longer than this is no file of ours: it is
// not read.
inline constexpr std::uint64_t EL_MaxLibraryFileBytes = 64ull << 20;

// ---- kind settings

struct EL_PlotSettings {
  std::string name;
  COLORREF colour = 0xFF0000;
  int32_t width = 3;  // the two ints of the indicator's plot pages
  int32_t style = 0;
  uint8_t used = 0;   // set by the indicator analysis
};

struct EL_IndicatorSettings {
  std::string comment;
  uint8_t ownScale = 0;
  uint8_t alertsEnabled = 0;
  EL_PlotSettings plots[4];
};

struct EL_FunctionInfo {
  std::string text;
  int32_t resultType = 1;  // 1 numeric, 2 true/false, 3 text
  uint8_t series = 0;      // keep previous values
};

struct EL_SignalInfo {
  int32_t flags = 0;  // 1 long entry, 4 short entry, 2 and 8 exits
  std::string text;
};

// ---- primitives

// Bytes being written; texts are given as UTF-8.
class EL_ByteWriter {
 public:
  void WriteInt(int32_t v);
  void WriteDword(uint32_t v) { WriteInt(static_cast<int32_t>(v)); }
  void WriteDouble(double v);
  void WriteByte(uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
  // A character windows-1251 has no byte for throws EL_SerializationError
  // rather than being stored as something else.
  void WriteString(std::string_view utf8);
  void WriteStringList(const std::vector<std::string>& texts);
  void WriteIntList(const std::vector<int32_t>& values);
  void WriteDoubleList(const std::vector<double>& values);
  void WriteNameMap(const std::map<std::string, int>& map);
  void WriteRaw(std::string_view bytes) { m_bytes.append(bytes); }
  // Overwrites 4 bytes at `position` (the library directory's offsets).
  void PatchInt(std::size_t position, int32_t v);

  std::size_t Position() const { return m_bytes.size(); }
  const std::string& Bytes() const { return m_bytes; }
  std::string TakeBytes() { return std::move(m_bytes); }

 protected:
  std::string m_bytes;
};

// Bytes being read; every read is checked against what is left.
class EL_ByteReader {
 public:
  explicit EL_ByteReader(std::string bytes) : m_bytes(std::move(bytes)) {}

  int32_t ReadInt();
  uint32_t ReadDword() { return static_cast<uint32_t>(ReadInt()); }
  double ReadDouble();
  uint8_t ReadByte();
  // The text as UTF-8.
  std::string ReadString();
  std::vector<std::string> ReadStringList();
  // The same, refused as damaged when it announces more than `maxCount`
  // texts (before any is read).
  std::vector<std::string> ReadStringList(std::size_t maxCount);
  std::vector<int32_t> ReadIntList();
  std::vector<double> ReadDoubleList();
  std::map<std::string, int> ReadNameMap();
  std::string ReadRest();
  std::string ReadBytes(std::size_t count);

  std::size_t Position() const { return m_pos; }
  void Seek(std::size_t position);
  std::size_t Left() const { return m_bytes.size() - m_pos; }
  std::size_t Size() const { return m_bytes.size(); }
  const std::string& Bytes() const { return m_bytes; }

 private:
  // A count announced by the file, checked against the bytes left for
  // elements of at least `elementBytes` each.
  std::size_t Count(std::size_t elementBytes);

  std::string m_bytes;
  std::size_t m_pos = 0;
};

// ---- files

class EL_LibraryWriter : public EL_ByteWriter {
 public:
  // Starts a file with the magic and the flags. Nothing touches the disk
  // before Commit.
  EL_LibraryWriter(std::filesystem::path path, uint32_t flags);
  virtual ~EL_LibraryWriter() = default;

  // Writes the node and everything it refers to (children first) and gives
  // its object id; 0 for none, the known id for a node written before.
  uint32_t WriteObject(const ELang_Node* node);
  // The end record, then the file in place of the old one (its folder made
  // when missing). EL_SerializationError when it cannot be written.
  void Commit();
  // The end record, then the file's bytes, for a file that goes into a
  // library rather than onto the disk; nothing is written.
  std::string Finish();

  // Used by the node writer.
  uint32_t IdOf(const void* object) const;
  uint32_t NewId(const void* object);

 private:
  std::filesystem::path m_path;
  uint32_t m_counter = 0;
  std::unordered_map<const void*, uint32_t> m_ids;
};

class EL_LibraryReader : public EL_ByteReader {
 public:
  // Reads the whole file; EL_DeserializationError when it cannot be read or
  // does not start with the magic.
  explicit EL_LibraryReader(const std::filesystem::path& path);
  // The same over bytes already in memory.
  explicit EL_LibraryReader(std::string bytes);
  virtual ~EL_LibraryReader() = default;

  uint32_t Flags() const { return m_flags; }
  bool HasFlags(uint32_t mask) const { return (m_flags & mask) == mask; }

  // The node stream from here: its root, or none for an empty stream.
  // EL_DeserializationError for anything unsound (see el_node_stream.h).
  std::unique_ptr<ELang_Script> ReadTree(bool* endRecordRead = nullptr);

  // The kind sections (after the header): the source into `source` when
  // given; the root when `withTree` and the file has one, else none. A
  // damaged node stream gives none; a damaged source or settings, or a file
  // with neither a source nor a tree, throws.
  std::unique_ptr<ELang_Script> ReadIndicator(EL_IndicatorSettings& settings, std::string* source, bool withTree);
  std::unique_ptr<ELang_Script> ReadFunction(EL_FunctionInfo& info, std::string* source, bool withTree);
  std::unique_ptr<ELang_Script> ReadSignal(EL_SignalInfo& info, std::string* source, bool withTree);

 protected:
  // Reads the magic and the flags at the current position.
  void ReadHeader();
  uint32_t m_flags = 0;

 private:
  template <typename Settings, typename ReadSettings>
  std::unique_ptr<ELang_Script> ReadKind(Settings& settings, std::string* source, bool withTree,
                                         ReadSettings readSettings);
};

// The three save functions: flags = the kind + 8 with a source + 4 with a root.
void EL_SaveIndicatorFile(const std::filesystem::path& path, const ELang_Script* root,
                          const EL_IndicatorSettings& settings, const std::string* source);
void EL_SaveFunctionFile(const std::filesystem::path& path, const ELang_Script* root, const EL_FunctionInfo& info,
                         const std::string* source);
void EL_SaveSignalFile(const std::filesystem::path& path, const ELang_Script* root, const EL_SignalInfo& info,
                       const std::string* source);

void EL_WriteIndicatorSettings(EL_ByteWriter& w, const EL_IndicatorSettings& s);
void EL_WriteFunctionInfo(EL_ByteWriter& w, const EL_FunctionInfo& s);
void EL_WriteSignalInfo(EL_ByteWriter& w, const EL_SignalInfo& s);

}  // namespace script
