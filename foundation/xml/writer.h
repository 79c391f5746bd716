#pragma once
// The streaming writer of every XML file of the program. One fixed layout:
// the windows-1251 declaration, each element on a new line (CR LF) indented
// with one tab per depth level (up to kMaxIndent), value elements on one
// line, no line break at the end of the file. Texts are given in UTF-8 and written in windows-1251.
//
//   Writer w;
//   w.Open(path);               // <?xml version="1.0" encoding="windows-1251"?>
//   w.OpenElement("A");         // \r\n<A>
//   w.WriteIntElement("B", 5);  // \r\n\t<B>5</B>
//   w.CloseElement("A");        // \r\n</A>
//   w.Close();
//
// Output is buffered and goes to a temporary file that Close puts in place
// of the target, so an interrupted save leaves the previous file. A writer
// destroyed without Close throws its file away. When the file cannot be
// created every write does nothing.
//
// Attribute values and texts are escaped ('<', '>', '&', and '"' in
// attributes) so that they read back unchanged; a value without those
// characters is written as it is.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "foundation/colorref.h"
#include "foundation/ole_date_time.h"
#include "foundation/xml/output_file.h"

namespace XML_Parser {

class Writer {
 public:
  // The most tabs a line is indented with, whatever its depth.
  static constexpr int kMaxIndent = 64;

  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates (or, at Close, replaces) the file and writes the declaration
  // without a line end; the depth becomes -1. False when the file cannot be
  // created. A file that would pass `maxBytes` is not written (Close is
  // false, Error() EFBIG, the old file kept).
  bool Open(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);
  // Finishes the file; false when it could not be written whole (the
  // previous file is then kept).
  bool Close();
  bool IsOpen() const { return m_file.IsOpen(); }
  // Why Open or Close failed: the system's error number (0 while nothing
  // failed); FileErrorText words it.
  int Error() const { return m_file.Error(); }
  // Whether Close failed because the file would have passed `maxBytes`.
  bool PastMaxBytes() const { return m_file.PastMaxBytes(); }
  int GetDepth() const { return m_depth; }

  void WriteRaw(std::string_view text);
  // "\r\n" and one tab per depth level (kMaxIndent at most).
  void NewLine();
  // Depth + 1, a new line, "<" and the name: attributes may follow.
  void BeginElement(std::string_view name);
  // ' name="value"'.
  void WriteAttribute(std::string_view name, std::string_view value);
  void WriteIntAttribute(std::string_view name, int value);
  void EndStartTag();  // ">"
  void WriteLastAttribute(std::string_view name, std::string_view value);
  void WriteLastIntAttribute(std::string_view name, int value);
  void EndEmptyElement();  // "/>", depth - 1
  void OpenElement(std::string_view name);  // BeginElement then ">"
  // A new line, then the end tag; depth - 1.
  void CloseElement(std::string_view name);
  // The end tag on the same line; depth - 1.
  void CloseElementInline(std::string_view name);

  // One-line elements.
  void WriteValueElement(std::string_view name, std::string_view text);
  // With the text escaped like WriteEscapedText.
  void WriteTextElement(std::string_view name, std::string_view text);
  void WriteIntElement(std::string_view name, int value);           // "%d"
  void WriteDoubleElement(std::string_view name, double value);     // "%f"
  void WriteBoolElement(std::string_view name, bool value);         // true / false
  void WriteDateElement(std::string_view name, const OleDateTime& date);  // "%Y/%m/%d %H:%M:%S"
  // An empty element with the integer attributes Y, M, D, H, N, S.
  void WriteDateAttributes(std::string_view name, const OleDateTime& date);
  // An empty element with the integer attributes R, G, B.
  void WriteColorElement(std::string_view name, COLORREF color);

  // '<', '>', '&' as entities, LF as CR LF, CR dropped.
  void WriteEscapedText(std::string_view text);
  void WriteRawInt(int value);

 private:
  std::string& Out() { return m_file.Buffer(); }
  void AppendInt(int value);

  detail::OutputFile m_file;
  int m_depth = -1;
};

}  // namespace XML_Parser
