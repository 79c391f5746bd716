#include "foundation/xml/parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/log.h"
#include "foundation/xml/document_text.h"
#include "foundation/xml/tree_storage.h"
#include "foundation/xml/writer.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"

namespace XML_Parser {
namespace detail {
namespace {

constexpr char kOpen = kOpenMark;
constexpr char kClose = kCloseMark;

// A text is kept when it holds a byte other than line feed, carriage return
// and tab.
bool IsKept(const char* text) {
  for (; *text; ++text)
    if (*text != '\n' && *text != '\r' && *text != '\t') return true;
  return false;
}

// The bytes at which a scan stops.
struct StopSet {
  bool has[256];
  constexpr StopSet(std::initializer_list<char> stops) : has() {
    has[0] = true;
    for (char c : stops) has[static_cast<unsigned char>(c)] = true;
  }
};
constexpr StopSet kTextStops{kOpen};
constexpr StopSet kNameStops{'/', kClose, ' ', '\t'};
constexpr StopSet kAttributeNameStops{'='};
constexpr StopSet kAttributeValueStops{'"'};
constexpr StopSet kClosingTagStops{kOpen, kClose};

bool EndsAttributeList(char delimiter, char close) {
  return delimiter == '\0' || delimiter == close || delimiter == '/' || delimiter == '?';
}

// An attribute name runs to the next '=', so a byte lost before a value
// (name-"x") would read on across quotes, tags and lines and join two
// elements into one. No name the writers make holds these bytes: one that
// does is damage, and its element is dropped and told.
bool IsDamagedAttributeName(const char* name) {
  for (; *name; ++name)
    switch (*name) {
      case '"': case '<': case '>': case '=': case '\n': case '\r':
      case kOpenMark: case kCloseMark: case kQuoteMark:
        return true;
      default:
        break;
    }
  return false;
}

// The same stops for a document read as it stands (see TreeBuilder).
constexpr StopSet kRawNameStops{'/', '>', ' ', '\t'};
constexpr StopSet kRawAttributeNameStops{'='};
constexpr StopSet kRawClosingTagStops{'<', '>'};

// What a byte of a document read as it stands asks of the string that holds
// it: kConvert (a carriage return to drop, an entity to decode, a byte to
// turn into UTF-8 or into '?'), kEntity for the '&' of an entity.
enum : unsigned char { kConvert = 1, kEntity = 2 };
struct SpecialBytes {
  unsigned char of[256];
  constexpr explicit SpecialBytes(bool cp1251) : of() {
    for (int b = cp1251 ? 0x80 : 0xFD; b < 256; ++b) of[b] = kConvert;
    of[static_cast<unsigned char>('\r')] = kConvert;
    of[static_cast<unsigned char>('&')] = kConvert | kEntity;
  }
};
constexpr SpecialBytes kCp1251Specials(true);
constexpr SpecialBytes kUtf8Specials(false);

}  // namespace

// A document the quick reading does not take as it stands (an entity that
// is not one of the four written in full, or a byte after a closing quote
// that the preparation would have changed). It is read again the careful
// way, which gives what it always gave.
class Irregular {};

// A document nested deeper than kMaxDepth.
class TooDeep {};

// Builds one tree from a document text. The reading follows the recursive
// grammar "element := start tag, then text and child elements up to the
// closing tag", but keeps the open elements on an explicit stack, so the
// depth of a document costs heap, not call stack.
class TreeBuilder {
 public:
  // The text of a document, in windows-1251 (a byte may grow to three) or
  // already in UTF-8.
  TreeBuilder(std::string_view text, bool cp1251)
      : m_storage(std::make_unique<TreeStorage>(text.size() * (cp1251 ? 3 : 1) + 16)) {
    m_buf = m_storage->Text();
    m_marks = (cp1251 ? PrepareCp1251 : PrepareUtf8)(text.data(), text.size(), m_buf);
    m_len = m_marks.length;
  }

  // The quick reading: the document's bytes as they stand, already in
  // `storage` (its text: `length` bytes and 16 more of room). Names are
  // ASCII and most values too: only the strings that hold a carriage
  // return, an entity or a byte to convert are rewritten, into the storage,
  // as the scan that finds them ends. Throws Irregular for a document this
  // reading does not take.
  TreeBuilder(std::unique_ptr<TreeStorage> storage, std::size_t length, bool cp1251)
      : m_storage(std::move(storage)),
        m_raw(true),
        m_cp1251(cp1251),
        m_specials(cp1251 ? &kCp1251Specials : &kUtf8Specials) {
    m_buf = m_storage->Text();
    m_len = length;
    std::memset(m_buf + length, 0, 16);
    m_openChar = '<';
    m_closeChar = '>';
  }

  // The root, or null when the document gives no tree. Throws Exception on
  // an error that reaches the top.
  Tag* Build() {
    Discard(ScanText());  // everything before the first '<'
    Tag::Data declaration, root;
    if (!ParseOne(declaration) || !ParseOne(root)) {
      m_damaged = true;
      return nullptr;
    }
    if (m_raw) {
      // What follows the root is not read, but its entities must be sound.
      if (m_pos < m_len && std::memchr(m_buf + m_pos, '&', m_len - m_pos)) CheckEntities(m_buf + m_pos, m_buf + m_len);
    } else if (m_marks.opens != m_usedOpens || m_marks.closes != m_usedCloses || m_marks.quotes) {
      // Marks that no scan used up stand inside names, values or texts.
      RestoreMarks(m_buf, m_len);
    }
    auto* tag = new Tag(root);
    tag->m_storage = m_storage.release();
    return tag;
  }

  // Whether the reading dropped any part of the document.
  bool Damaged() const { return m_damaged; }

 private:
  // How the start of an element went.
  enum class Start {
    Raise,    // not an element at all: the error goes to the enclosing element
    Closing,  // a closing tag: the enclosing element's child list ends
    Failed,   // an element that turned out bad: it is dropped
    Empty,    // a complete element without content
    Open,     // an element whose text and children follow
  };

  // --- scanning: from the position to the first stop byte, which becomes
  // the delimiter and is overwritten with NUL. At the end of the text
  // nothing is overwritten and the delimiter stays as it was.

  char* Finish(char* start, char* stop) {
    m_end = stop;
    if (stop >= m_buf + m_len) {
      m_end = m_buf + m_len;
      m_pos = m_len;
      return start;
    }
    m_delim = *stop;
    UseUp(stop);
    m_pos = static_cast<std::size_t>(stop - m_buf) + 1;
    return start;
  }
  // Overwrites a byte that ends a scan or a tag with NUL, counting the marks
  // used up that way.
  void UseUp(char* byte) {
    m_usedOpens += *byte == kOpen;
    m_usedCloses += *byte == kClose;
    *byte = '\0';
  }
  // Moves to the first byte of the stop set. Every set holds NUL, and the
  // text ends with one, so the loop always ends inside the buffer. Read as
  // it stands, the bytes on the way tell whether the string needs rewriting.
  char* Scan(const StopSet& stops) {
    char* s = m_buf + m_pos;
    char* p = s;
    if (m_raw) {
      unsigned special = 0;
      for (; !stops.has[static_cast<unsigned char>(*p)]; ++p) special |= m_specials->of[static_cast<unsigned char>(*p)];
      m_special = special;
    } else {
      while (!stops.has[static_cast<unsigned char>(*p)]) ++p;
    }
    return Finish(s, p);
  }
  // The same up to one stop byte (or NUL), sixteen bytes at a time: texts
  // and values are the long strings of a document.
  char* ScanFor(char stop, const StopSet& stops) {
    if (!m_raw) return Scan(stops);
    char* s = m_buf + m_pos;
#if defined(__SSE2__)
    // The text ends with a NUL and 16 bytes of room, so every load stays
    // inside the buffer.
    const __m128i stopBytes = _mm_set1_epi8(stop);
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i lowestMark = _mm_set1_epi8(static_cast<char>(0xFD));
    unsigned special = 0;
    for (char* p = s;; p += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned stops16 =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, stopBytes), _mm_cmpeq_epi8(x, zero))));
      const __m128i high = m_cp1251 ? x : _mm_cmpeq_epi8(_mm_max_epu8(x, lowestMark), x);
      unsigned special16 = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, amp)), high)));
      if (stops16) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(stops16));
        special |= special16 & ((1u << at) - 1);
        m_special = special ? kConvert | kEntity : 0;
        return Finish(s, p + at);
      }
      special |= special16;
    }
#else
    return Scan(stops);
#endif
  }
  char* ScanText() { return ScanFor(m_openChar, kTextStops); }
  char* ScanName() { return Converted(Scan(m_raw ? kRawNameStops : kNameStops)); }
  char* ScanAttributeName() { return Converted(Scan(m_raw ? kRawAttributeNameStops : kAttributeNameStops)); }
  char* ScanAttributeValue() { return Converted(ScanFor('"', kAttributeValueStops)); }
  // The rest of a closing tag and the text after it up to the next '<' are
  // skipped. Its '>' is used up on the way, so that it does not count as a
  // mark left in a string. The tag closes the innermost open element
  // whatever it names; one that names another element is damage all the
  // same: a '<' of a start tag lost to a flipped bit turns the element into
  // text, and its closing tag then ends the parent's child list early,
  // dropping every later sibling without a byte out of place elsewhere.
  void SkipClosingTag() {
    char* start = m_buf + m_pos;
    char* end = start;
    const StopSet& stops = m_raw ? kRawClosingTagStops : kClosingTagStops;
    while (!stops.has[static_cast<unsigned char>(*end)]) ++end;
    if (m_raw && std::memchr(start, '&', static_cast<std::size_t>(end - start))) CheckEntities(start, end);
    if (!m_open.empty() && !ClosingNameMatches(start, end, m_open.back().name)) m_damaged = true;
    if (*end == m_closeChar) {
      UseUp(end);
      m_pos = static_cast<std::size_t>(end - m_buf) + 1;
    }
    Discard(ScanText());
  }
  // Whether the name of a closing tag, [start, end) up to blanks and line
  // breaks before its '>', is `open`. Read as it stands, the name is
  // converted as the start tag's was; prepared, a mark in either name
  // stands for its character, so both readings compare the same names.
  bool ClosingNameMatches(const char* start, const char* end, const char* open) {
    while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    if (!open) return false;
    if (m_raw) {
      bool special = false;
      for (const char* p = start; p < end && !special; ++p) special = m_specials->of[static_cast<unsigned char>(*p)] != 0;
      if (special) return std::string_view(Convert(start, end)) == open;
      return std::string_view(start, static_cast<std::size_t>(end - start)) == open;
    }
    const auto unmarked = [](char c) {
      return c == kOpenMark ? '<' : c == kCloseMark ? '>' : c == kQuoteMark ? '"' : c;
    };
    for (; start < end && *open; ++start, ++open)
      if (unmarked(*start) != unmarked(*open)) return false;
    return start == end && !*open;
  }
  // The byte at `pos` where one byte is read on its own (an attribute's
  // quote, what follows it, the '>' of an empty element). Read as it stands,
  // carriage returns before it are passed over, as the preparation dropped
  // them.
  char ByteAt(std::size_t& pos) const {
    if (!m_raw) return pos < m_len ? m_buf[pos] : '\0';
    while (pos < m_len && m_buf[pos] == '\r') ++pos;
    if (pos >= m_len) return '\0';
    const auto byte = static_cast<unsigned char>(m_buf[pos]);
    if (byte == '&' || (byte >= 0x80 && m_cp1251)) throw Irregular();
    return byte >= 0xFD ? '?' : static_cast<char>(byte);
  }

  // --- strings read as they stand

  // The string the last scan ended, rewritten when it needs it.
  char* Converted(char* start) {
    if (!m_raw || !(m_special & kConvert)) return start;
    return Convert(start, m_end);
  }
  // A string the reading skips: only its entities are checked.
  void Discard(char* start) {
    if (m_raw && (m_special & kEntity) && std::memchr(start, '&', static_cast<std::size_t>(m_end - start)))
      CheckEntities(start, m_end);
  }
  // The four entities, each written in full.
  static char Entity(const char* at, const char* end, std::size_t& length) {
    struct Known {
      const char* text;
      std::size_t length;
      char decoded;
    };
    static constexpr Known kKnown[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}};
    for (const Known& k : kKnown)
      if (static_cast<std::size_t>(end - at) >= k.length && std::memcmp(at, k.text, k.length) == 0) {
        length = k.length;
        return k.decoded;
      }
    throw Irregular();
  }
  static void CheckEntities(const char* p, const char* end) {
    while ((p = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p))))) {
      std::size_t length = 0;
      Entity(p, end, length);
      p += length;
    }
  }
  // Writes [start, end) into the storage without carriage returns, with its
  // entities decoded and in UTF-8.
  char* Convert(const char* start, const char* end) {
    const std::size_t n = static_cast<std::size_t>(end - start);
    char* out = m_storage->Allocate<char>(n * (m_cp1251 ? 3 : 1) + 1);
    char* w = out;
    for (const char* p = start; p < end;) {
      const auto byte = static_cast<unsigned char>(*p);
      if (!m_specials->of[byte]) {
        *w++ = *p++;
      } else if (byte == '\r') {
        ++p;
      } else if (byte == '&') {
        std::size_t length = 0;
        *w++ = Entity(p, end, length);
        p += length;
      } else if (m_cp1251) {
        w = PutCp1251AsUtf8(byte, w);
        ++p;
      } else {
        *w++ = '?';  // no UTF-8 byte: cannot come from a file
        ++p;
      }
    }
    *w = '\0';
    return out;
  }

  // --- elements

  Start StartElement(Tag::Data& data) {
    if (m_delim != m_openChar) return Start::Raise;
    char* name = ScanName();
    if (!*name) {
      if (m_delim != '/') return Start::Raise;
      SkipClosingTag();
      return Start::Closing;
    }
    data = Tag::Data{};
    data.name = name;
    if (!ParseAttributes(data)) return Start::Failed;
    if (m_delim == m_closeChar) {
      char* text = ScanText();
      if (IsKept(text))
        data.text = Converted(text);
      else
        Discard(text);
      return Start::Open;
    }
    if (ByteAt(m_pos) != m_closeChar) return Start::Failed;
    UseUp(m_buf + m_pos++);  // the rest up to the next '<' is skipped text
    Discard(ScanText());
    return Start::Empty;
  }

  bool ParseAttributes(Tag::Data& data) {
    Attribute found[Tag::kMaxAttributes];
    int count = 0;
    while (!EndsAttributeList(m_delim, m_closeChar)) {
      char* name = ScanAttributeName();
      if (m_delim != '=' || IsDamagedAttributeName(name) || ByteAt(m_pos) != '"') return false;
      ++m_pos;
      char* value = ScanAttributeValue();
      if (m_delim != '"') return false;
      // Exactly one byte follows the closing quote: the next delimiter.
      m_delim = ByteAt(m_pos);
      if (m_pos < m_len) {
        if (m_delim == m_closeChar) UseUp(m_buf + m_pos);  // it is in no name or value
        ++m_pos;
      }
      if (count < Tag::kMaxAttributes) found[count++] = {name, value};
    }
    if (count) {
      auto* attributes = m_storage->Allocate<Attribute>(static_cast<std::size_t>(count));
      std::copy(found, found + count, attributes);
      data.attributes = attributes;
      data.attributeCount = count;
    }
    return true;
  }

  // Reads one element with everything under it into `out`; false when no
  // element results. Throws Exception when the text here is no element at
  // all. Errors inside behave as in the recursive grammar: a bad element is
  // dropped and ends its parent's child list; a non-element where a child
  // should start drops the parent itself.
  bool ParseOne(Tag::Data& out) {
    Tag::Data data;
    switch (StartElement(data)) {
      case Start::Raise:
        throw Exception();
      case Start::Closing:
      case Start::Failed:
        m_damaged = true;
        return false;
      case Start::Empty:
        out = data;
        return true;
      case Start::Open:
        Push(data);
        break;
    }
    for (;;) {
      const Start rawStart = StartElement(data);
      switch (rawStart) {
        case Start::Empty:
          AddChild(data);
          break;
        case Start::Open:
          Push(data);
          break;
        case Start::Raise:
          m_damaged = true;
          Drop();
          if (m_open.empty()) return false;
          [[fallthrough]];  // the parent got no element: its list ends
        case Start::Failed:
        case Start::Closing:
          if (rawStart == Start::Failed) m_damaged = true;
          data = Complete();
          if (m_open.empty()) {
            out = data;
            return true;
          }
          AddChild(data);
          break;
      }
    }
  }

  void AddChild(const Tag::Data& data) {
    if (m_childCount == m_childCapacity) GrowChildren();
    m_children[m_childCount++] = data;
  }
  void GrowChildren() {
    m_childCapacity = m_childCapacity ? m_childCapacity * 2 : 256;
    auto grown = std::make_unique_for_overwrite<Tag::Data[]>(m_childCapacity);
    std::copy(m_children.get(), m_children.get() + m_childCount, grown.get());
    m_children = std::move(grown);
  }

  void Push(const Tag::Data& data) {
    if (m_open.size() >= static_cast<std::size_t>(kMaxDepth)) throw TooDeep();
    m_open.push_back(data);
    m_firstChild.push_back(m_childCount);
  }

  // Closes the innermost open element: its children move into the tree's
  // storage as one array.
  Tag::Data Complete() {
    Tag::Data data = m_open.back();
    const std::size_t first = m_firstChild.back();
    const std::size_t count = m_childCount - first;
    if (count) {
      Tag* array = m_storage->Allocate<Tag>(count);
      for (std::size_t i = 0; i < count; ++i) new (&array[i]) Tag(m_children[first + i]);
      data.children = array;
      data.childCount = static_cast<int>(count);
      m_childCount = first;
    }
    m_open.pop_back();
    m_firstChild.pop_back();
    return data;
  }

  void Drop() {
    m_childCount = m_firstChild.back();
    m_open.pop_back();
    m_firstChild.pop_back();
  }

  std::unique_ptr<TreeStorage> m_storage;
  // Read as the document stands (else prepared): the delimiters are the
  // document's own '<' and '>', not marks.
  bool m_raw = false;
  bool m_cp1251 = false;
  bool m_damaged = false;  // a part of the document was dropped
  char m_openChar = kOpen, m_closeChar = kClose;
  const SpecialBytes* m_specials = nullptr;
  unsigned m_special = 0;  // what the last scan met (kConvert, kEntity)
  char* m_end = nullptr;   // where the last scan's string ends
  PreparedText m_marks;  // the marks that the preparation made
  std::size_t m_usedOpens = 0, m_usedCloses = 0;
  char* m_buf = nullptr;
  std::size_t m_len = 0;
  std::size_t m_pos = 0;
  char m_delim = '\0';
  std::vector<Tag::Data> m_open;         // the open elements, outermost first
  std::vector<std::size_t> m_firstChild;  // where the children of each start in m_children
  // Finished children of the open elements, in order.
  std::unique_ptr<Tag::Data[]> m_children;
  std::size_t m_childCount = 0, m_childCapacity = 0;
};

}  // namespace detail

namespace {

// The careful reading: the whole text prepared first.
Tag* ParseText(std::string_view text, bool cp1251, ParseProblem& problem) {
  try {
    detail::TreeBuilder builder(text, cp1251);
    Tag* root = builder.Build();
    problem = builder.Damaged() || !root ? ParseProblem::Damaged : ParseProblem::None;
    return root;
  } catch (const detail::TooDeep&) {
    problem = ParseProblem::TooDeep;
  } catch (...) {  // syntax errors and memory exhaustion alike: no tree
    problem = ParseProblem::Damaged;
  }
  return nullptr;
}

// The quick reading of a text already in `storage`; false when the document
// is to be read the careful way.
bool ParseInPlace(std::unique_ptr<detail::TreeStorage> storage, std::size_t length, bool cp1251, Tag*& root,
                  ParseProblem& problem) {
  try {
    detail::TreeBuilder builder(std::move(storage), length, cp1251);
    root = builder.Build();
    problem = builder.Damaged() || !root ? ParseProblem::Damaged : ParseProblem::None;
    return true;
  } catch (const detail::Irregular&) {
    return false;
  } catch (const detail::TooDeep&) {
    problem = ParseProblem::TooDeep;
  } catch (...) {
    problem = ParseProblem::Damaged;
  }
  root = nullptr;
  return true;
}

// Room for a document of `size` bytes and the 16 the reading needs after it.
std::unique_ptr<detail::TreeStorage> StorageFor(std::size_t size) {
  return std::make_unique<detail::TreeStorage>(size + 16);
}

// The bytes of a regular file of at most `max_bytes` into `storage`, made
// to fit; the problem when the file cannot be read.
ParseProblem ReadWholeFile(const std::filesystem::path& path, std::uint64_t max_bytes,
                           std::unique_ptr<detail::TreeStorage>& storage, std::size_t& size) {
  using platform::files::FileRead;
  int fd = -1;
  std::uint64_t length = 0;
  size = 0;
  const FileRead opened = platform::files::OpenRegularFile(path, max_bytes, fd, length);
  if (opened.status != FileRead::Status::Read) {
    if (opened.status == FileRead::Status::Failed && opened.failure == FileRead::Failure::NotAFile)
      return ParseProblem::NotAFile;
    if (opened.status == FileRead::Status::Failed && opened.failure == FileRead::Failure::TooLong)
      return ParseProblem::TooLarge;
    return ParseProblem::Unreadable;
  }
  bool ok = length <= SIZE_MAX - 16;
  if (ok) {
    const auto expected = static_cast<std::size_t>(length);
    storage = StorageFor(expected);
    char* bytes = storage->Text();
    while (size < expected) {
      const ssize_t n = ::read(fd, bytes + size, expected - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;  // the file shrank meanwhile: parse what was read
      size += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok ? ParseProblem::None : ParseProblem::Unreadable;
}

}  // namespace

const char* ParseProblemText(ParseProblem problem) {
  switch (problem) {
    case ParseProblem::None: return "";
    case ParseProblem::Unreadable: return "cannot be read";
    case ParseProblem::Damaged: return "is damaged or cut off";
    case ParseProblem::TooDeep: return "is nested deeper than the 256 levels a document may have";
    case ParseProblem::NotAFile:
      return "is not a regular file (a FIFO, a device or a link to one)";
    case ParseProblem::TooLarge:
      return "is larger than a file of its kind may be";
  }
  return "";
}

Tag* Parser::ParseFile(const std::filesystem::path& path, std::uint64_t max_bytes) {
  std::unique_ptr<detail::TreeStorage> storage;
  std::size_t size = 0;
  m_problem = ParseProblem::Unreadable;
  try {
    if ((m_problem = ReadWholeFile(path, max_bytes, storage, size)) != ParseProblem::None) return nullptr;
    Tag* root = nullptr;
    if (ParseInPlace(std::move(storage), size, true, root, m_problem)) return root;
    // The quick reading wrote into the bytes: the careful one reads them
    // again.
    if ((m_problem = ReadWholeFile(path, max_bytes, storage, size)) != ParseProblem::None) return nullptr;
  } catch (...) {
    m_problem = ParseProblem::Unreadable;
    return nullptr;
  }
  return ParseText(std::string_view(storage->Text(), size), true, m_problem);
}

Tag* Parser::ParseString(const char* text) {
  if (!text) {
    m_problem = ParseProblem::Damaged;
    return nullptr;
  }
  return ParseString(std::string_view(text));
}

Tag* Parser::ParseString(std::string_view text) { return detail::ParseDocument(text, false, &m_problem); }

Tag* detail::ParseDocument(std::string_view text, bool cp1251, ParseProblem* problem) {
  ParseProblem own = ParseProblem::None;
  ParseProblem& found = problem ? *problem : own;
  try {
    auto storage = StorageFor(text.size());
    if (!text.empty()) std::memcpy(storage->Text(), text.data(), text.size());
    Tag* root = nullptr;
    if (ParseInPlace(std::move(storage), text.size(), cp1251, root, found)) return root;
  } catch (...) {
    found = ParseProblem::Damaged;
    return nullptr;
  }
  return ParseText(text, cp1251, found);
}

Tag* detail::ParseCarefully(std::string_view text, bool cp1251, ParseProblem* problem) {
  ParseProblem own = ParseProblem::None;
  return ParseText(text, cp1251, problem ? *problem : own);
}

Tag* ParseSharedFile(const std::filesystem::path& path, std::string_view what, SharedFileDamage* damage,
                     SharedFileRepair repair) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;
  Parser parser;
  Tag* root = parser.ParseFile(path, kMaxSharedFileBytes);
  if (parser.Problem() == ParseProblem::None) return root;
  // Moved aside by its name: a rename neither opens a FIFO nor touches the
  // device a link points to, and the next start finds a file there again.
  // An earlier copy stays as it is: the next free name is taken. Bytes the
  // caller writes again at once are copied, so the file's place is never
  // empty between.
  const bool read = parser.Problem() == ParseProblem::Damaged || parser.Problem() == ParseProblem::TooDeep;
  const bool copy = repair == SharedFileRepair::LeaveToCaller && read;
  const platform::files::SetAsideResult kept =
      copy ? platform::files::CopyAside(path, kMaxSharedFileBytes) : platform::files::MoveAside(path);
  if (damage) {
    damage->problem = parser.Problem();
    damage->kept = kept.kept;
    damage->error = kept.error;
    damage->errorNumber = kept.errorNumber;
  }
  Log(std::string(what) + ": " + path.string() + " " + ParseProblemText(parser.Problem()) + "; " +
      (kept ? "kept as " + kept.kept.string() : "it could not be set aside (" + kept.error + ")") + ", " +
      (root ? "what could be read is used" : "nothing could be read"));
  // The file starts again from what could be read, so that every user of
  // the folder finds that much there from now on.
  if (kept && root && repair == SharedFileRepair::WriteTree) {
    Writer writer;
    if (writer.Open(path)) {
      root->Write(writer);
      if (!writer.Close()) Log(std::string(what) + ": " + path.string() + " could not be written again");
    }
  }
  return root;
}

}  // namespace XML_Parser
