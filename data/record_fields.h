#pragma once
// The field lists of the stream-form records. Each record type lists its
// fields once, in wire order, as (name, member) pairs; reading from and
// writing to the wire, the XML forms of the cached tables and the generic
// dumps all walk that one list, so the server's writer can never disagree
// with the terminal's reader about the order or the width of a field.
//
// Wire values: int32 4 bytes, double 8 bytes, date an 8-byte OLE date, text
// windows-1251 up to a NUL, colour a text of six hexadecimal digits held as
// a COLORREF, and eight bytes that are read and dropped.
//
// Source files include this header (it brings the XML headers along);
// record headers include record_field_list.h only.
#include <cstdint>
#include <string>

#include "data/record_field_list.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "protocol/io_buffer.h"

namespace QueryResponse::detail {

// "FF8000" -> red 255, green 128, blue 0: the first six characters, each a
// hexadecimal digit ('0' and anything else counting 0); missing ones are 0.
COLORREF ColourFromText(std::string_view text);
// The colour as the six upper-case hexadecimal digits of red, green, blue.
std::string ColourToText(COLORREF colour);
// "%Y-%m-%d %H:%M:%S", the date form of every dump.
std::string DumpDate(const OleDateTime& date);

void ReadInt(CIOBuffer& buffer, int& value);
void ReadDouble(CIOBuffer& buffer, double& value);
void ReadDate(CIOBuffer& buffer, OleDateTime& value);
// "2009-01-05 14:03:07" (the dump form) to a valid date; false for any other
// text.
bool ParseDumpDate(std::string_view text, OleDateTime& date);

// Reads the fields in list order. Throws SOCKETSERVER::CException when the
// bytes run out (the fields read so far keep their values).
template <class R>
void ReadFields(CIOBuffer& buffer, R& record, Fields<R> fields) {
  for (const Field<R>& f : fields) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>) {
            ReadInt(buffer, record.*member);
          } else if constexpr (std::is_same_v<M, double R::*>) {
            ReadDouble(buffer, record.*member);
          } else if constexpr (std::is_same_v<M, OleDateTime R::*>) {
            ReadDate(buffer, record.*member);
          } else if constexpr (std::is_same_v<M, std::string R::*>) {
            buffer.GetData(record.*member);
          } else if constexpr (std::is_same_v<M, COLORREF R::*>) {
            std::string text;
            buffer.GetData(text);
            record.*member = ColourFromText(text);
          } else {
            double dropped;
            ReadDouble(buffer, dropped);
          }
        },
        f.member);
  }
}

// Appends the fields in list order; false when the buffer cannot grow.
template <class R>
bool WriteFields(CIOBuffer& buffer, const R& record, Fields<R> fields) {
  bool ok = true;
  for (const Field<R>& f : fields) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>) {
            ok = ok && buffer.AddData(static_cast<std::int32_t>(record.*member));
          } else if constexpr (std::is_same_v<M, double R::*>) {
            ok = ok && buffer.AddData(record.*member);
          } else if constexpr (std::is_same_v<M, OleDateTime R::*>) {
            ok = ok && buffer.AddData((record.*member).GetDays());
          } else if constexpr (std::is_same_v<M, std::string R::*>) {
            ok = ok && buffer.AddString(record.*member);
          } else if constexpr (std::is_same_v<M, COLORREF R::*>) {
            ok = ok && buffer.AddString(ColourToText(record.*member));
          } else {
            ok = ok && buffer.AddData(double{0});
          }
        },
        f.member);
  }
  return ok;
}

// The fewest bytes one record can take on the wire (a text takes at least
// its NUL).
template <class R>
std::uint32_t MinWireSize(Fields<R> fields) {
  std::uint32_t size = 0;
  for (const Field<R>& f : fields) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>)
            size += 4;
          else if constexpr (std::is_same_v<M, std::string R::*> || std::is_same_v<M, COLORREF R::*>)
            size += 1;
          else
            size += 8;
        },
        f.member);
  }
  return size;
}

// "NAME = value" per field joined by ",\t ": ints "%d", doubles "%f", dates
// DumpDate, colours as their six digits; dropped bytes are left out.
template <class R>
std::string DumpFields(const R& record, Fields<R> fields) {
  std::string out;
  for (const Field<R>& f : fields) {
    std::string value;
    const bool shown = std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>)
            value = platform::text::FormatC("%d", record.*member);
          else if constexpr (std::is_same_v<M, double R::*>)
            value = platform::text::FormatC("%f", record.*member);
          else if constexpr (std::is_same_v<M, OleDateTime R::*>)
            value = DumpDate(record.*member);
          else if constexpr (std::is_same_v<M, std::string R::*>)
            value = record.*member;
          else if constexpr (std::is_same_v<M, COLORREF R::*>)
            value = ColourToText(record.*member);
          else
            return false;
          return true;
        },
        f.member);
    if (!shown) continue;
    if (!out.empty()) out += ",\t ";
    out += f.name;
    out += " = ";
    out += value;
  }
  return out;
}

// The cached tables' XML: one child element per field, in list order
// (ints "%d", doubles "%f", texts escaped, dates as Y/M/D/H/N/S attributes).
template <class R>
void WriteXmlFields(XML_Parser::Writer& writer, const R& record, Fields<R> fields) {
  for (const Field<R>& f : fields) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>)
            writer.WriteIntElement(f.name, record.*member);
          else if constexpr (std::is_same_v<M, double R::*>)
            writer.WriteDoubleElement(f.name, record.*member);
          else if constexpr (std::is_same_v<M, OleDateTime R::*>)
            writer.WriteDateAttributes(f.name, record.*member);
          else if constexpr (std::is_same_v<M, std::string R::*>)
            writer.WriteTextElement(f.name, record.*member);
          // (the cached tables hold no colours and no dropped bytes)
        },
        f.member);
  }
}

// Looks each field up by name: missing ints and doubles are 0, texts empty,
// dates the current local time. The order of the children does not matter.
template <class R>
void ReadXmlFields(const XML_Parser::Tag& tag, R& record, Fields<R> fields) {
  for (const Field<R>& f : fields) {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>)
            record.*member = tag.GetInt(f.name, 0);
          else if constexpr (std::is_same_v<M, double R::*>)
            record.*member = tag.GetDouble(f.name, 0);
          else if constexpr (std::is_same_v<M, OleDateTime R::*>)
            record.*member = tag.GetTime(f.name);
          else if constexpr (std::is_same_v<M, std::string R::*>)
            record.*member = tag.GetChildText(f.name, "");
          // (the cached tables hold no colours and no dropped bytes)
        },
        f.member);
  }
}

// Sets the named field from its text: ints and doubles in the "C" format,
// dates as ParseDumpDate, texts as they are, colours as six hexadecimal
// digits. False for a name the list lacks or a malformed value (the field
// is then unchanged).
// (Not inlined: GCC would otherwise warn about the text branch on records
// that have no text at all, a branch no field list of theirs can reach.)
template <class R>
[[gnu::noinline]] bool SetFieldText(R& record, Fields<R> fields, std::string_view name, std::string_view text) {
  for (const Field<R>& f : fields) {
    if (name != f.name) continue;
    return std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int R::*>) {
            const auto v = platform::text::ParseInt(text);
            if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
            record.*member = static_cast<int>(*v);
          } else if constexpr (std::is_same_v<M, double R::*>) {
            const auto v = platform::text::ParseDouble(text);
            if (!v) return false;
            record.*member = *v;
          } else if constexpr (std::is_same_v<M, OleDateTime R::*>) {
            return ParseDumpDate(text, record.*member);
          } else if constexpr (std::is_same_v<M, std::string R::*>) {
            record.*member = std::string(text);
          } else if constexpr (std::is_same_v<M, COLORREF R::*>) {
            record.*member = ColourFromText(text);
          } else {
            return false;
          }
          return true;
        },
        f.member);
  }
  return false;
}

}  // namespace QueryResponse::detail
