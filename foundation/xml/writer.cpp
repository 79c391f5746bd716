/*
 * Streams an XML document into an output file's buffer, piece by piece and in document order,
 * without remembering which elements are open. The caller therefore pairs the calls itself and
 * gives the name again when it closes an element. The one-line element writers are built from the
 * same begin and end steps. Depth is counted even while no file is open, which keeps those pairs
 * balanced, but text is appended to an open file only.
 */
#include "foundation/xml/writer.h"

#include <algorithm>
#include <charconv>

#include "foundation/log.h"
#include "foundation/xml/escape.h"
#include "platform/text/text.h"

namespace XML_Parser {
namespace {

// Has no line break because NewLine puts CR LF in front of an element; the root supplies the break
// after the declaration.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";

}  // namespace

Writer::~Writer() {
  if (m_file.IsOpen()) {
    Log("XML_Parser::Writer: " + m_file.Path().string() + " was not closed; the previous file is kept");
    m_file.Discard();
  }
}

bool Writer::Open(const std::filesystem::path& path, std::uint64_t maxBytes) {
  // -1 means that no element is open: the first BeginElement makes it 0, the root's depth.
  m_depth = -1;
  if (!m_file.Open(path, maxBytes)) return false;
  Out().append(kDeclaration);
  return true;
}

bool Writer::Close() { return m_file.Commit(); }

// Every operation appends to the buffer only while a file is open; those
// that end an element let the buffer go to disk when it is large.

void Writer::WriteRaw(std::string_view text) {
  if (!m_file.IsOpen()) return;
  detail::AppendCp1251(Out(), text);
  m_file.Flush();
}

void Writer::NewLine() {
  if (!m_file.IsOpen()) return;
  // At depth 0 nothing follows the line break, at depth 2 two tabs do, and at depth 500 there are
  // 64.
  Out().append("\r\n");
  // The indent stops growing past kMaxIndent: a deep tree costs bytes in
  // proportion to its elements, not to their elements times their depth.
  if (m_depth > 0) Out().append(static_cast<std::size_t>(std::min(m_depth, kMaxIndent)), '\t');
}

void Writer::BeginElement(std::string_view name) {
  // Raised before NewLine, so the element is indented by its own depth.
  ++m_depth;
  if (!m_file.IsOpen()) return;
  NewLine();
  Out() += '<';
  detail::AppendEscapedName(Out(), name);
}

void Writer::WriteAttribute(std::string_view name, std::string_view value) {
  if (!m_file.IsOpen()) return;
  Out() += ' ';
  detail::AppendEscapedName(Out(), name);
  Out().append("=\"");
  detail::AppendEscapedAttribute(Out(), value);
  Out() += '"';
}

void Writer::WriteIntAttribute(std::string_view name, int value) {
  if (!m_file.IsOpen()) return;
  Out() += ' ';
  detail::AppendEscapedName(Out(), name);
  Out().append("=\"");
  AppendInt(value);
  Out() += '"';
}

void Writer::EndStartTag() {
  if (!m_file.IsOpen()) return;
  Out() += '>';
}

void Writer::WriteLastAttribute(std::string_view name, std::string_view value) {
  WriteAttribute(name, value);
  EndStartTag();
}

void Writer::WriteLastIntAttribute(std::string_view name, int value) {
  WriteIntAttribute(name, value);
  EndStartTag();
}

void Writer::EndEmptyElement() {
  --m_depth;
  if (!m_file.IsOpen()) return;
  Out().append("/>");
  m_file.Flush();
}

void Writer::OpenElement(std::string_view name) {
  BeginElement(name);
  EndStartTag();
}

void Writer::CloseElement(std::string_view name) {
  // Comes before the depth drops, so the end tag lines up with its start tag: at depth 1 both get
  // one tab.
  NewLine();
  CloseElementInline(name);
}

void Writer::CloseElementInline(std::string_view name) {
  --m_depth;
  if (!m_file.IsOpen()) return;
  Out().append("</");
  detail::AppendEscapedName(Out(), name);
  Out() += '>';
  m_file.Flush();
}

void Writer::WriteValueElement(std::string_view name, std::string_view text) {
  OpenElement(name);
  // The calls around it check for an open file themselves; this append goes straight to the buffer
  // and needs its own check.
  if (m_file.IsOpen()) detail::AppendEscapedValue(Out(), text);
  CloseElementInline(name);
}

void Writer::WriteTextElement(std::string_view name, std::string_view text) {
  OpenElement(name);
  WriteEscapedText(text);
  CloseElementInline(name);
}

void Writer::WriteIntElement(std::string_view name, int value) {
  OpenElement(name);
  WriteRawInt(value);
  CloseElementInline(name);
}

void Writer::WriteDoubleElement(std::string_view name, double value) {
  // "%f" in the "C" locale: std::to_chars with a precision formats exactly
  // as printf does, and the scratch holds any double (up to 309 digits).
  char scratch[400];
  // The longest finite result has a sign, 309 digits, a point and 6 decimals, 317 characters, so
  // result.ec needs no look. 2.5 gives 2.500000.
  const auto result = std::to_chars(scratch, scratch + sizeof scratch, value, std::chars_format::fixed, 6);
  WriteValueElement(name, std::string_view(scratch, static_cast<std::size_t>(result.ptr - scratch)));
}

void Writer::WriteBoolElement(std::string_view name, bool value) {
  WriteValueElement(name, value ? "true" : "false");
}

void Writer::WriteDateElement(std::string_view name, const OleDateTime& date) {
  // As the date type formats itself: an invalid date says so, a null one is
  // empty.
  WriteTextElement(name, date.Format("%Y/%m/%d %H:%M:%S"));
}

void Writer::WriteDateAttributes(std::string_view name, const OleDateTime& date) {
  BeginElement(name);
  WriteIntAttribute("Y", date.GetYear());
  WriteIntAttribute("M", date.GetMonth());
  WriteIntAttribute("D", date.GetDay());
  WriteIntAttribute("H", date.GetHour());
  WriteIntAttribute("N", date.GetMinute());
  WriteIntAttribute("S", date.GetSecond());
  EndEmptyElement();
}

void Writer::WriteColorElement(std::string_view name, COLORREF color) {
  BeginElement(name);
  // Red is the lowest byte of a COLORREF: 0x00FF8000 gives R 0, G 128, B 255.
  WriteIntAttribute("R", static_cast<int>(color & 0xFF));
  WriteIntAttribute("G", static_cast<int>((color >> 8) & 0xFF));
  WriteIntAttribute("B", static_cast<int>((color >> 16) & 0xFF));
  EndEmptyElement();
}

void Writer::WriteEscapedText(std::string_view text) {
  if (!m_file.IsOpen()) return;
  detail::AppendEscapedText(Out(), text);
  m_file.Flush();
}

void Writer::WriteRawInt(int value) {
  if (!m_file.IsOpen()) return;
  AppendInt(value);
}

// Leaves the check for an open file to its callers. The longest int, -2147483648, takes 11
// characters, so to_chars cannot run out of room; it writes no end zero, hence the append up to
// result.ptr.
void Writer::AppendInt(int value) {
  char scratch[16];
  const auto result = std::to_chars(scratch, scratch + sizeof scratch, value);
  Out().append(scratch, result.ptr);
}

}  // namespace XML_Parser
