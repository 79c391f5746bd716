#include "foundation/xml/document_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/xml/parser.h"
#include "platform/text/text.h"

namespace XML_Parser::detail {
namespace {

enum ByteClass : unsigned char { kPlain, kCr, kAmp, kLess, kGreater, kHigh, kMark };

// How the preparation treats each byte of a windows-1251 text (kHigh:
// becomes its UTF-8 form) and of a UTF-8 text.
struct ByteClasses {
  ByteClass of[256];
  constexpr explicit ByteClasses(bool cp1251) : of() {
    for (int b = 0; b < 256; ++b) of[b] = b >= 0x80 && cp1251 ? kHigh : kPlain;
    of[static_cast<unsigned char>('\r')] = kCr;
    of[static_cast<unsigned char>('&')] = kAmp;
    of[static_cast<unsigned char>('<')] = kLess;
    of[static_cast<unsigned char>('>')] = kGreater;
    if (!cp1251)
      for (char mark : {kOpenMark, kCloseMark, kQuoteMark}) of[static_cast<unsigned char>(mark)] = kMark;
  }
};
constexpr ByteClasses kCp1251Classes(true);
constexpr ByteClasses kUtf8Classes(false);

// The UTF-8 form of each upper-half windows-1251 byte (up to three bytes,
// stored as four), from the code page of platform::text.
struct Utf8OfCp1251 {
  char bytes[128][4];
  unsigned char length[128];
  Utf8OfCp1251() : bytes(), length() {
    for (int i = 0; i < 128; ++i) {
      std::string s;
      platform::text::AppendUtf8(s, platform::text::Cp1251ToUnicode(static_cast<unsigned char>(0x80 + i)));
      length[i] = static_cast<unsigned char>(s.size());
      std::memcpy(bytes[i], s.data(), s.size());
    }
  }
  // Writes the character at `out + w` (with a byte or two to spare).
  void Put(unsigned char byte, char* out, std::size_t& w) const {
    std::memcpy(out + w, bytes[byte - 0x80], 4);
    w += length[byte - 0x80];
  }
};

const Utf8OfCp1251& Utf8Table() {
  static const Utf8OfCp1251 table;
  return table;
}

// The character of an entity, from the letter after its '&'.
char DecodeEntity(char letter) {
  switch (letter) {
    case 'a':
      return '&';
    case 'g':
      return '>';
    case 'l':
      return '<';
    case 'q':
      return kQuoteMark;
    default:
      throw Exception();
  }
}

// Bytes from the '&' to the end of the entity.
std::size_t EntityLength(char letter) { return letter == 'a' ? 5 : letter == 'q' ? 6 : 4; }

// One byte at `r` (an entity: the whole of it); returns the next read index.
std::size_t PrepareByte(const ByteClasses& classes, const char* in, std::size_t n, std::size_t r, char* out,
                        std::size_t& w, PreparedText& result) {
  const auto byte = static_cast<unsigned char>(in[r]);
  switch (classes.of[byte]) {
    case kPlain:
      out[w++] = in[r];
      break;
    case kCr:
      break;
    case kLess:
      out[w++] = kOpenMark;
      ++result.opens;
      break;
    case kGreater:
      out[w++] = kCloseMark;
      ++result.closes;
      break;
    case kHigh:
      Utf8Table().Put(byte, out, w);
      break;
    case kMark:  // not UTF-8: cannot come from a file
      out[w++] = '?';
      break;
    case kAmp: {
      const char letter = r + 1 < n ? in[r + 1] : '\0';
      out[w] = DecodeEntity(letter);
      result.quotes += out[w++] == kQuoteMark;
      return std::min(n, r + EntityLength(letter));
    }
  }
  return r + 1;
}

#if defined(__SSE2__)
// Set bits of a 16-bit mask (without relying on a popcount instruction).
std::size_t BitCount(unsigned mask) {
  static constexpr auto kBits = [] {
    std::array<unsigned char, 256> bits{};
    for (int i = 1; i < 256; ++i) bits[i] = static_cast<unsigned char>((i & 1) + bits[i / 2]);
    return bits;
  }();
  return kBits[mask & 0xFF] + kBits[(mask >> 8) & 0xFF];
}

// Sixteen bytes at once: '<' and '>' already turned into marks, and the
// bytes that need more than that (carriage returns, '&', and upper-half
// bytes of windows-1251 or mark bytes of UTF-8) as a bit mask.
struct Block {
  __m128i bytes;
  unsigned opens, closes, special;
};

inline __attribute__((always_inline)) Block ScanBlock(const char* p, bool cp1251) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lt = _mm_cmpeq_epi8(x, _mm_set1_epi8('<'));
  const __m128i gt = _mm_cmpeq_epi8(x, _mm_set1_epi8('>'));
  const __m128i marks = _mm_or_si128(_mm_and_si128(lt, _mm_set1_epi8(kOpenMark)), _mm_and_si128(gt, _mm_set1_epi8(kCloseMark)));
  const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_set1_epi8('&')));
  const __m128i high = cp1251 ? x : _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(kQuoteMark)), x);
  Block b;
  b.bytes = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(lt, gt), x), marks);
  b.opens = static_cast<unsigned>(_mm_movemask_epi8(lt));
  b.closes = static_cast<unsigned>(_mm_movemask_epi8(gt));
  b.special = static_cast<unsigned>(_mm_movemask_epi8(other) | _mm_movemask_epi8(high));
  return b;
}
#endif

// `out` has room for the grown text and 16 bytes more: whole blocks of 16
// are stored at once.
PreparedText Prepare(const ByteClasses& classes, const char* in, std::size_t n, char* out) {
  const bool cp1251 = &classes == &kCp1251Classes;
  const Utf8OfCp1251& utf8 = Utf8Table();
  PreparedText result;
  std::size_t r = 0, w = 0;
#if defined(__SSE2__)
  // Blocks of 16: the run of bytes up to the next special one is written as
  // a whole block (what lies beyond the run is written over next). Line
  // ends and Cyrillic letters are dealt with here too; the rest below.
  while (r + 16 <= n) {
    const Block b = ScanBlock(in + r, cp1251);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), b.bytes);
    const unsigned run = b.special ? static_cast<unsigned>(__builtin_ctz(b.special)) : 16;
    const unsigned inRun = run == 16 ? 0xFFFFu : (1u << run) - 1;
    result.opens += BitCount(b.opens & inRun);
    result.closes += BitCount(b.closes & inRun);
    r += run;
    w += run;
    if (run == 16) continue;
    const auto byte = static_cast<unsigned char>(in[r]);
    if (byte == '\r') {
      ++r;
    } else if (cp1251 && byte >= 0x80) {
      do utf8.Put(static_cast<unsigned char>(in[r++]), out, w);
      while (r < n && static_cast<unsigned char>(in[r]) >= 0x80);
    } else {
      r = PrepareByte(classes, in, n, r, out, w, result);
    }
  }
#endif
  while (r < n) r = PrepareByte(classes, in, n, r, out, w, result);
  out[w] = '\0';
  result.length = w;
  return result;
}

}  // namespace

PreparedText PrepareUtf8(const char* in, std::size_t length, char* out) {
  return Prepare(kUtf8Classes, in, length, out);
}

PreparedText PrepareCp1251(const char* in, std::size_t length, char* out) {
  return Prepare(kCp1251Classes, in, length, out);
}

char* PutCp1251AsUtf8(unsigned char byte, char* out) {
  std::size_t w = 0;
  Utf8Table().Put(byte, out, w);
  return out + w;
}

void RestoreMarks(char* text, std::size_t length) {
  static constexpr std::pair<char, char> kMarks[] = {{kOpenMark, '<'}, {kCloseMark, '>'}, {kQuoteMark, '"'}};
  char* const end = text + length;
  for (const auto& [mark, plain] : kMarks) {
    char* p = text;
    while ((p = static_cast<char*>(std::memchr(p, mark, static_cast<std::size_t>(end - p))))) *p++ = plain;
  }
}

}  // namespace XML_Parser::detail
