#include "foundation/xml/parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/xml/document_text.h"
#include "foundation/xml/tree_storage.h"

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
  // The text of a document, in windows-1251 (a byte may grow to three) or
  // already in UTF-8.
  TreeBuilder(std::string_view text, bool cp1251)
      : m_storage(std::make_unique<TreeStorage>(text.size() * (cp1251 ? 3 : 1) + 16)) {
    m_buf = m_storage->Text();
    m_marks = (cp1251 ? PrepareCp1251 : PrepareUtf8)(text.data(), text.size(), m_buf);
    m_len = m_marks.length;
  }

  // The root, or null when the document gives no tree. Throws Exception on
  // an error that reaches the top.
  Tag* Build() {
    ScanText();  // everything before the first '<'
    Tag::Data declaration, root;
    if (!ParseOne(declaration)) return nullptr;
    if (!ParseOne(root)) return nullptr;
    // Marks that no scan used up stand inside names, values or texts.
    if (m_marks.opens != m_usedOpens || m_marks.closes != m_usedCloses || m_marks.quotes) RestoreMarks(m_buf, m_len);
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

  // --- scanning: from the position to the first stop byte, which becomes
  // the delimiter and is overwritten with NUL. At the end of the text
  // nothing is overwritten and the delimiter stays as it was.

  char* Finish(char* start, char* stop) {
    if (stop >= m_buf + m_len) {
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
  // text ends with one, so the loop always ends inside the buffer.
  char* Scan(const StopSet& stops) {
    char* s = m_buf + m_pos;
    char* p = s;
    while (!stops.has[static_cast<unsigned char>(*p)]) ++p;
    return Finish(s, p);
  }
  char* ScanText() { return Scan(kTextStops); }
  char* ScanName() { return Scan(kNameStops); }
  char* ScanAttributeName() { return Scan(kAttributeNameStops); }
  char* ScanAttributeValue() { return Scan(kAttributeValueStops); }
  // The rest of a closing tag and the text after it up to the next '<' are
  // skipped; the closing tag's name is not compared. Its '>' is used up on
  // the way, so that it does not count as a mark left in a string.
  void SkipClosingTag() {
    char* end = m_buf + m_pos;
    while (!kClosingTagStops.has[static_cast<unsigned char>(*end)]) ++end;
    if (*end == kClose) {
      UseUp(end);
      m_pos = static_cast<std::size_t>(end - m_buf) + 1;
    }
    ScanText();
  }
  char ByteAt(std::size_t pos) const { return pos < m_len ? m_buf[pos] : '\0'; }

  // --- elements

  Start StartElement(Tag::Data& data) {
    if (m_delim != kOpen) return Start::Raise;
    char* name = ScanName();
    if (!*name) {
      if (m_delim != '/') return Start::Raise;
      SkipClosingTag();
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
    UseUp(m_buf + m_pos++);  // the rest up to the next '<' is skipped text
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
      if (m_pos < m_len) {
        if (m_delim == kClose) UseUp(m_buf + m_pos);  // it is in no name or value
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
          AddChild(data);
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

Tag* ParseText(std::string_view text, bool cp1251) {
  try {
    return detail::TreeBuilder(text, cp1251).Build();
  } catch (...) {  // syntax errors and memory exhaustion alike: no tree
    return nullptr;
  }
}

// The bytes of a regular file, or false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::unique_ptr<char[]>& bytes, std::size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size = 0;
  if (ok) {
    const auto expected = static_cast<std::size_t>(st.st_size);
    bytes.reset(new char[expected]);
    while (size < expected) {
      const ssize_t n = ::read(fd, bytes.get() + size, expected - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank meanwhile: parse what was read
      size += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

Tag* Parser::ParseFile(const std::filesystem::path& path) {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  try {
    if (!ReadWholeFile(path, bytes, size)) return nullptr;
  } catch (...) {
    return nullptr;
  }
  return ParseText(std::string_view(bytes.get(), size), true);
}

Tag* Parser::ParseString(const char* text) { return text ? ParseText(text, false) : nullptr; }

Tag* Parser::ParseString(std::string_view text) { return ParseText(text, false); }

}  // namespace XML_Parser
