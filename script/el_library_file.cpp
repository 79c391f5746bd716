/*
 * Turns compiled scripts into their byte layout and back. A save appends the header, source,
 * settings and node stream to one growing buffer, and Commit adds the end record and replaces the
 * target file. A load takes all the bytes up front, reads the header while constructing, then
 * moves one position forward through the rest. Fields carry no names or tags, so they must be read
 * in the order they were written, and a change on one side needs the same change on the other.
 */
#include "script/el_library_file.h"

#include <cstring>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/text/text.h"
#include "script/el_node_stream.h"
#include "script/el_script.h"

namespace script {

// ---- writing

void EL_ByteWriter::WriteInt(int32_t v) {
  // The shifts work on an unsigned copy and put the low byte first whatever the host's byte order:
  // 0x53435651 becomes the bytes 51 56 43 53.
  const auto u = static_cast<uint32_t>(v);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  m_bytes.append(b, 4);
}

void EL_ByteWriter::WriteDouble(double v) {
  // Copies the bit pattern rather than converting the value, so infinities and negative zero come
  // back unchanged.
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  m_bytes.append(b, 8);
}

void EL_ByteWriter::WriteString(std::string_view utf8) {
  // The length goes first, so it is patched in once the bytes are known.
  const std::size_t at = m_bytes.size();
  // The UTF-8 size can't serve as the length: a Cyrillic letter takes two bytes there and one in
  // windows-1251.
  WriteInt(0);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const int b = platform::text::UnicodeToCp1251(platform::text::DecodeUtf8(utf8, pos));
    // The throw leaves the zero length and the characters converted so far in the buffer, so the
    // writer must be dropped afterwards. Save does that, since it never reaches Commit.
    if (b < 0) throw EL_SerializationError();
    m_bytes.push_back(static_cast<char>(b));
  }
  // The 4 takes off the length field itself: a text of 5 characters started at 10 ends at 19, and
  // 19 - 10 - 4 = 5.
  PatchInt(at, static_cast<int32_t>(m_bytes.size() - at - 4));
}

void EL_ByteWriter::WriteStringList(const std::vector<std::string>& texts) {
  WriteInt(static_cast<int32_t>(texts.size()));
  for (const auto& t : texts) WriteString(t);
}

void EL_ByteWriter::WriteIntList(const std::vector<int32_t>& values) {
  WriteInt(static_cast<int32_t>(values.size()));
  for (const int32_t v : values) WriteInt(v);
}

void EL_ByteWriter::WriteDoubleList(const std::vector<double>& values) {
  WriteInt(static_cast<int32_t>(values.size()));
  for (const double v : values) WriteDouble(v);
}

// Stored as two parallel lists, all keys in map order and then all values; a value belongs to the
// key at the same index.
void EL_ByteWriter::WriteNameMap(const std::map<std::string, int>& map) {
  std::vector<std::string> keys;
  std::vector<int32_t> values;
  for (const auto& [k, v] : map) {
    keys.push_back(k);
    values.push_back(v);
  }
  WriteStringList(keys);
  WriteIntList(values);
}

// Only overwrites: the four bytes must already have been written, as the buffer is not extended
// here.
void EL_ByteWriter::PatchInt(std::size_t position, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_bytes[position + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// ---- reading

namespace {
[[noreturn]] void Damaged() { throw EL_DeserializationError(); }
}  // namespace

int32_t EL_ByteReader::ReadInt() {
  // Checked before the position moves, so a refused read leaves the reader where it was.
  if (Left() < 4) Damaged();
  uint32_t u = 0;
  // The inner cast to unsigned char stops sign extension: a byte 0xFF held in a signed char would
  // otherwise set all the higher bits too.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
  m_pos += 4;
  return static_cast<int32_t>(u);
}

double EL_ByteReader::ReadDouble() {
  if (Left() < 8) Damaged();
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
  m_pos += 8;
  double v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

uint8_t EL_ByteReader::ReadByte() {
  if (Left() < 1) Damaged();
  return static_cast<uint8_t>(m_bytes[m_pos++]);
}

std::size_t EL_ByteReader::Count(std::size_t elementBytes) {
  const int32_t n = ReadInt();
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 10 bytes left
  // after the count and elements of 4, at most 2 are accepted and 3 is damage.
  if (n < 0 || static_cast<std::size_t>(n) > Left() / elementBytes) Damaged();
  return static_cast<std::size_t>(n);
}

std::string EL_ByteReader::ReadBytes(std::size_t count) {
  if (count > Left()) Damaged();
  std::string out = m_bytes.substr(m_pos, count);
  m_pos += count;
  return out;
}

std::string EL_ByteReader::ReadString() {
  return platform::text::FromCp1251(ReadBytes(Count(1)));
}

std::vector<std::string> EL_ByteReader::ReadStringList() {
  // Even an empty text takes the 4 bytes of its length, so the vector sized here has at most a
  // quarter as many elements as there are bytes left.
  std::vector<std::string> out(Count(4));
  for (auto& t : out) t = ReadString();
  return out;
}

std::vector<std::string> EL_ByteReader::ReadStringList(std::size_t maxCount) {
  const std::size_t count = Count(4);
  if (count > maxCount) Damaged();
  std::vector<std::string> out(count);
  for (auto& t : out) t = ReadString();
  return out;
}

std::vector<int32_t> EL_ByteReader::ReadIntList() {
  std::vector<int32_t> out(Count(4));
  for (auto& v : out) v = ReadInt();
  return out;
}

std::vector<double> EL_ByteReader::ReadDoubleList() {
  std::vector<double> out(Count(8));
  for (auto& v : out) v = ReadDouble();
  return out;
}

std::map<std::string, int> EL_ByteReader::ReadNameMap() {
  const auto keys = ReadStringList();
  const auto values = ReadIntList();
  if (keys.size() != values.size()) Damaged();
  std::map<std::string, int> out;
  // A key that occurs twice keeps its later value.
  for (std::size_t i = 0; i < keys.size(); ++i) out[keys[i]] = values[i];
  return out;
}

std::string EL_ByteReader::ReadRest() { return ReadBytes(Left()); }

void EL_ByteReader::Seek(std::size_t position) {
  // The end itself is a valid position, where any further read of a value throws. Keeping the
  // position within the size also stops the unsigned subtraction in Left() from wrapping.
  if (position > m_bytes.size()) Damaged();
  m_pos = position;
}

// ---- files

EL_LibraryWriter::EL_LibraryWriter(std::filesystem::path path, uint32_t flags) : m_path(std::move(path)) {
  m_bytes.reserve(4096);
  m_ids.reserve(256);
  WriteDword(EL_FileMagic);
  WriteDword(flags);
}

uint32_t EL_LibraryWriter::IdOf(const void* object) const {
  // Objects are known by address, so nodes must stay alive and in place while the writer is in
  // use.
  const auto it = m_ids.find(object);
  return it == m_ids.end() ? 0 : it->second;
}

uint32_t EL_LibraryWriter::NewId(const void* object) {
  // Counts up before storing, so the first id is 1 and 0 stays free to mean "not written". A
  // second call for the same object replaces its id.
  m_ids[object] = ++m_counter;
  return m_counter;
}

uint32_t EL_LibraryWriter::WriteObject(const ELang_Node* node) { return EL_WriteNode(*this, node); }

std::string EL_LibraryWriter::Finish() {
  // Two zero ints make the 8-byte end record. The buffer is then moved out, so a writer can be
  // finished only once, by Finish or by Commit.
  WriteInt(0);
  WriteInt(0);
  return TakeBytes();
}

void EL_LibraryWriter::Commit() {
  const std::string bytes = Finish();
  std::error_code ec;
  // The error code keeps this call from throwing its own filesystem error; a folder that is still
  // missing shows up as a failed replacement below.
  if (m_path.has_parent_path()) std::filesystem::create_directories(m_path.parent_path(), ec);
  if (!platform::files::ReplaceFileContents(m_path, bytes)) throw EL_SerializationError();
}

namespace {
std::string ReadWholeFile(const std::filesystem::path& path) {
  // Only a regular file of a sane size is a library: a folder or a device
  // opens, then fails (or never ends) on the first read, a FIFO waits for a
  // writer.
  platform::files::FileRead read = platform::files::ReadRegularFile(path, EL_MaxLibraryFileBytes);
  // Whatever stopped the read, the caller gets the same exception as for damaged contents.
  if (read.status != platform::files::FileRead::Status::Read) Damaged();
  return std::move(read.bytes);
}
}  // namespace

EL_LibraryReader::EL_LibraryReader(const std::filesystem::path& path) : EL_ByteReader(ReadWholeFile(path)) {
  ReadHeader();
}

EL_LibraryReader::EL_LibraryReader(std::string bytes) : EL_ByteReader(std::move(bytes)) { ReadHeader(); }

void EL_LibraryReader::ReadHeader() {
  if (ReadDword() != EL_FileMagic) Damaged();
  m_flags = ReadDword();
}

std::unique_ptr<ELang_Script> EL_LibraryReader::ReadTree(bool* endRecordRead) {
  return EL_ReadNodeStream(*this, endRecordRead);
}

// Shared path of the three kinds; readSettings supplies the part that differs. A null result can
// mean no tree flag, a tree not asked for, an empty stream or one that failed to read.
template <typename Settings, typename ReadSettings>
std::unique_ptr<ELang_Script> EL_LibraryReader::ReadKind(Settings& settings, std::string* source, bool withTree,
                                                         ReadSettings readSettings) {
  // Every script file the program writes holds its source, its tree or
  // both: one with neither is a damaged file, not an empty script.
  if (!HasFlags(EL_FlagSource) && !HasFlags(EL_FlagTree)) Damaged();
  if (HasFlags(EL_FlagSource)) {
    // Read even when the caller doesn't want it, because the settings start right after the text.
    std::string text = ReadString();
    if (source) *source = std::move(text);
  }
  // Settings are stored only along with a tree, so for a file with just a source `settings` keeps
  // what the caller passed in.
  if (!HasFlags(EL_FlagTree)) return nullptr;
  readSettings(settings);
  if (!withTree) return nullptr;
  try {
    return ReadTree();
  } catch (...) {
    // The source and the settings read stay valid; only the tree is lost.
    return nullptr;
  }
}

std::unique_ptr<ELang_Script> EL_LibraryReader::ReadIndicator(EL_IndicatorSettings& settings, std::string* source,
                                                              bool withTree) {
  return ReadKind(settings, source, withTree, [this](EL_IndicatorSettings& s) {
    s.comment = ReadString();
    s.ownScale = ReadByte();
    s.alertsEnabled = ReadByte();
    // The file holds no plot count: four records are always expected. With empty texts the
    // settings take 4 + 1 + 1 + 4 * 17 = 74 bytes.
    for (auto& p : s.plots) {
      p.name = ReadString();
      p.colour = ReadDword();
      p.width = ReadInt();
      p.style = ReadInt();
      p.used = ReadByte();
    }
  });
}

std::unique_ptr<ELang_Script> EL_LibraryReader::ReadFunction(EL_FunctionInfo& info, std::string* source,
                                                             bool withTree) {
  return ReadKind(info, source, withTree, [this](EL_FunctionInfo& s) {
    s.text = ReadString();
    s.resultType = ReadInt();
    s.series = ReadByte();
  });
}

std::unique_ptr<ELang_Script> EL_LibraryReader::ReadSignal(EL_SignalInfo& info, std::string* source, bool withTree) {
  return ReadKind(info, source, withTree, [this](EL_SignalInfo& s) {
    // Here the number comes before the text, the reverse of the function settings.
    s.flags = ReadInt();
    s.text = ReadString();
  });
}

// ---- saving

void EL_WriteIndicatorSettings(EL_ByteWriter& w, const EL_IndicatorSettings& s) {
  w.WriteString(s.comment);
  w.WriteByte(s.ownScale);
  w.WriteByte(s.alertsEnabled);
  for (const auto& p : s.plots) {
    w.WriteString(p.name);
    w.WriteDword(p.colour);
    w.WriteInt(p.width);
    w.WriteInt(p.style);
    w.WriteByte(p.used);
  }
}

void EL_WriteFunctionInfo(EL_ByteWriter& w, const EL_FunctionInfo& s) {
  w.WriteString(s.text);
  w.WriteInt(s.resultType);
  w.WriteByte(s.series);
}

void EL_WriteSignalInfo(EL_ByteWriter& w, const EL_SignalInfo& s) {
  w.WriteInt(s.flags);
  w.WriteString(s.text);
}

namespace {
template <typename Settings, typename WriteSettings>
void Save(const std::filesystem::path& path, uint32_t kind, const ELang_Script* root, const Settings& settings,
          const std::string* source, WriteSettings writeSettings) {
  // An indicator with source and tree gets 1 + 8 + 4 = 13. At least one of `source` and `root`
  // must be given, since ReadKind refuses a file with neither.
  uint32_t flags = kind;
  if (source) flags |= EL_FlagSource;
  if (root) flags |= EL_FlagTree;
  EL_LibraryWriter w(path, flags);
  if (source) w.WriteString(*source);
  // Without a root the settings are not stored at all, which is what ReadKind expects.
  if (root) {
    writeSettings(w, settings);
    w.WriteObject(root);
  }
  w.Commit();
}
}  // namespace

void EL_SaveIndicatorFile(const std::filesystem::path& path, const ELang_Script* root,
                          const EL_IndicatorSettings& settings, const std::string* source) {
  Save(path, EL_FlagIndicator, root, settings, source, EL_WriteIndicatorSettings);
}

void EL_SaveFunctionFile(const std::filesystem::path& path, const ELang_Script* root, const EL_FunctionInfo& info,
                         const std::string* source) {
  Save(path, EL_FlagFunction, root, info, source, EL_WriteFunctionInfo);
}

void EL_SaveSignalFile(const std::filesystem::path& path, const ELang_Script* root, const EL_SignalInfo& info,
                       const std::string* source) {
  Save(path, EL_FlagSignal, root, info, source, EL_WriteSignalInfo);
}

}  // namespace script
