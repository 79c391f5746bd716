#include "foundation/xml/parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/xml/tree_storage.h"
#include "platform/text/text.h"

namespace XML_Parser {
namespace detail {
namespace {

// '<' and '>' of the document become these marks before parsing, so that a
// '<' or '>' decoded from an entity is plain text; a '"' decoded from
// "&quot;" becomes a mark too, so that it cannot end an attribute value.
// They are bytes that valid UTF-8 never holds. Marks left inside names,
// values or texts (a bare '>' in a text, every decoded '"') are turned back
// into their characters once the tree is built.
constexpr char kOpen = '\xFE';
constexpr char kClose = '\xFF';
constexpr char kQuote = '\xFD';

enum PrepareClass : unsigned char { kPlain, kCr, kAmp, kLess, kGreater, kMark };

struct PrepareTable {
  PrepareClass of[256];
  constexpr PrepareTable() : of() {
    for (auto& c : of) c = kPlain;
    of[static_cast<unsigned char>('\r')] = kCr;
    of[static_cast<unsigned char>('&')] = kAmp;
    of[static_cast<unsigned char>('<')] = kLess;
    of[static_cast<unsigned char>('>')] = kGreater;
    of[static_cast<unsigned char>(kOpen)] = kMark;
    of[static_cast<unsigned char>(kClose)] = kMark;
    of[static_cast<unsigned char>(kQuote)] = kMark;
  }
};
constexpr PrepareTable kPrepare;

bool HasHighBytes(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return true;
  }
  for (; n; ++p, --n)
    if (static_cast<unsigned char>(*p) & 0x80) return true;
  return false;
}

// A text is kept when it holds a byte other than line feed, carriage return
// and tab.
bool IsKept(const char* text) {
  for (; *text; ++text)
    if (*text != '\n' && *text != '\r' && *text != '\t') return true;
  return false;
}

bool EndsAttributeList(char delimiter) {
  return delimiter == '\0' || delimiter == kClose || delimiter == '/' || delimiter == '?';
}

}  // namespace

// Builds one tree from a document text. The reading follows the recursive
// grammar "element := start tag, then text and child elements up to the
// closing tag", but keeps the open elements on an explicit stack, so the
// depth of a document costs heap, not call stack.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::string text) : m_storage(std::make_unique<TreeStorage>(std::move(text))) {}

  // The root, or null when the document gives no tree. Throws Exception on
  // an error that reaches the top.
  Tag* Build() {
    Prepare();
    ScanText();  // everything before the first '<'
    Tag::Data declaration, root;
    if (!ParseOne(declaration)) return nullptr;
    if (!ParseOne(root)) return nullptr;
    RestoreMarks();
    auto* tag = new Tag(root);
    tag->m_storage = m_storage.release();
    return tag;
  }

 private:
  // How the start of an element went.
  enum class Start {
    Raise,    // not an element at all: the error goes to the enclosing element
    Closing,  // a closing tag: the enclosing element's child list ends
    Failed,   // an element that turned out bad: it is dropped
    Empty,    // a complete element without content
    Open,     // an element whose text and children follow
  };

  // Rewrites the text in place: carriage returns dropped, the entities
  // decoded, '<' and '>' turned into marks.
  void Prepare() {
    std::string& s = m_storage->Text();
    char* p = s.data();
    const std::size_t n = s.size();
    std::size_t r = 0, w = 0;
    while (r < n) {
      // Runs of plain bytes first: they are nearly everything.
      while (r < n && kPrepare.of[static_cast<unsigned char>(p[r])] == kPlain) p[w++] = p[r++];
      if (r == n) break;
      switch (kPrepare.of[static_cast<unsigned char>(p[r])]) {
        case kCr:
          ++r;
          break;
        case kLess:
          p[w++] = kOpen;
          ++r;
          break;
        case kGreater:
          p[w++] = kClose;
          ++r;
          break;
        case kMark:  // not UTF-8: cannot come from a file
          p[w++] = '?';
          ++r;
          break;
        case kAmp:
          r = DecodeEntity(p, n, r, w);
          break;
        case kPlain:
          break;
      }
    }
    s.resize(w);
    m_buf = s.data();
    m_len = w;
  }

  // Only the byte after '&' counts: "&amp;", "&gt;", "&lt;" and "&quot;"
  // (any word with that first letter, of that length). Returns the next
  // read index.
  static std::size_t DecodeEntity(char* p, std::size_t n, std::size_t r, std::size_t& w) {
    const char next = r + 1 < n ? p[r + 1] : '\0';
    std::size_t length;
    switch (next) {
      case 'a':
        p[w] = '&';
        length = 5;
        break;
      case 'g':
        p[w] = '>';
        length = 4;
        break;
      case 'l':
        p[w] = '<';
        length = 4;
        break;
      case 'q':
        p[w] = kQuote;
        length = 6;
        break;
      default:
        throw Exception();
    }
    ++w;
    return std::min(n, r + length);
  }

  void RestoreMarks() {
    static constexpr std::pair<char, char> kMarks[] = {{kOpen, '<'}, {kClose, '>'}, {kQuote, '"'}};
    for (const auto& [mark, plain] : kMarks) {
      char* p = m_buf;
      char* const end = m_buf + m_len;
      while ((p = static_cast<char*>(std::memchr(p, mark, static_cast<std::size_t>(end - p))))) *p++ = plain;
    }
  }

  // --- scanning: from the position to the first stop byte, which becomes
  // the delimiter and is overwritten with NUL. At the end of the text
  // nothing is overwritten and the delimiter stays as it was.

  char* Finish(char* start, char* stop) {
    if (stop >= m_buf + m_len) {
      m_pos = m_len;
      return start;
    }
    m_delim = *stop;
    *stop = '\0';
    m_pos = static_cast<std::size_t>(stop - m_buf) + 1;
    return start;
  }
  char* ScanText() {
    char* s = m_buf + m_pos;
    return Finish(s, strchrnul(s, static_cast<unsigned char>(kOpen)));
  }
  char* ScanName() {
    static constexpr char kStops[] = {'/', kClose, ' ', '\t', '\0'};
    char* s = m_buf + m_pos;
    return Finish(s, s + std::strcspn(s, kStops));
  }
  char* ScanAttributeName() {
    char* s = m_buf + m_pos;
    return Finish(s, strchrnul(s, '='));
  }
  char* ScanAttributeValue() {
    char* s = m_buf + m_pos;
    return Finish(s, strchrnul(s, '"'));
  }
  char ByteAt(std::size_t pos) const { return pos < m_len ? m_buf[pos] : '\0'; }

  // --- elements

  Start StartElement(Tag::Data& data) {
    if (m_delim != kOpen) return Start::Raise;
    char* name = ScanName();
    if (!*name) {
      if (m_delim != '/') return Start::Raise;
      ScanText();  // the rest of the closing tag; its name is not compared
      return Start::Closing;
    }
    data = Tag::Data{};
    data.name = name;
    if (!ParseAttributes(data)) return Start::Failed;
    if (m_delim == kClose) {
      char* text = ScanText();
      if (IsKept(text)) data.text = text;
      return Start::Open;
    }
    if (ByteAt(m_pos) != kClose) return Start::Failed;
    ScanText();
    return Start::Empty;
  }

  bool ParseAttributes(Tag::Data& data) {
    Attribute found[Tag::kMaxAttributes];
    int count = 0;
    while (!EndsAttributeList(m_delim)) {
      char* name = ScanAttributeName();
      if (m_delim != '=' || ByteAt(m_pos) != '"') return false;
      ++m_pos;
      char* value = ScanAttributeValue();
      if (m_delim != '"') return false;
      // Exactly one byte follows the closing quote: the next delimiter.
      m_delim = ByteAt(m_pos);
      if (m_pos < m_len) ++m_pos;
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
        return false;
      case Start::Empty:
        out = data;
        return true;
      case Start::Open:
        Push(data);
        break;
    }
    for (;;) {
      switch (StartElement(data)) {
        case Start::Empty:
          m_levels[m_open.size() - 1].push_back(data);
          break;
        case Start::Open:
          Push(data);
          break;
        case Start::Raise:
          Drop();
          if (m_open.empty()) return false;
          [[fallthrough]];  // the parent got no element: its list ends
        case Start::Closing:
        case Start::Failed:
          data = Complete();
          if (m_open.empty()) {
            out = data;
            return true;
          }
          m_levels[m_open.size() - 1].push_back(data);
          break;
      }
    }
  }

  void Push(const Tag::Data& data) {
    m_open.push_back(data);
    if (m_levels.size() < m_open.size()) m_levels.emplace_back();
  }

  // Closes the innermost open element: its children move into the tree's
  // storage as one array.
  Tag::Data Complete() {
    Tag::Data data = m_open.back();
    auto& children = m_levels[m_open.size() - 1];
    if (!children.empty()) {
      Tag* array = m_storage->Allocate<Tag>(children.size());
      for (std::size_t i = 0; i < children.size(); ++i) new (&array[i]) Tag(children[i]);
      data.children = array;
      data.childCount = static_cast<int>(children.size());
      children.clear();
    }
    m_open.pop_back();
    return data;
  }

  void Drop() {
    m_levels[m_open.size() - 1].clear();
    m_open.pop_back();
  }

  std::unique_ptr<TreeStorage> m_storage;
  char* m_buf = nullptr;
  std::size_t m_len = 0;
  std::size_t m_pos = 0;
  char m_delim = '\0';
  std::vector<Tag::Data> m_open;                   // the open elements, outermost first
  std::vector<std::vector<Tag::Data>> m_levels;    // finished children of each open element
};

}  // namespace detail

namespace {

Tag* ParseText(std::string text) {
  try {
    return detail::TreeBuilder(std::move(text)).Build();
  } catch (...) {  // syntax errors and memory exhaustion alike: no tree
    return nullptr;
  }
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank meanwhile: parse what was read
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return ok;
}

}  // namespace

Tag* Parser::ParseFile(const std::filesystem::path& path) {
  std::string bytes;
  try {
    if (!ReadWholeFile(path, bytes)) return nullptr;
    if (detail::HasHighBytes(bytes)) bytes = platform::text::FromCp1251(bytes);
  } catch (...) {
    return nullptr;
  }
  return ParseText(std::move(bytes));
}

Tag* Parser::ParseString(const char* text) {
  if (!text) return nullptr;
  return ParseText(std::string(text));
}

Tag* Parser::ParseString(std::string text) { return ParseText(std::move(text)); }

}  // namespace XML_Parser
