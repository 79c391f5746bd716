#pragma once
// The members every stream-form record declares (record headers use the
// first macro inside the struct; their source files define the members with
// the second from the record's field list, see record_fields.h).
#include <cstdint>

#include "data/record_field_list.h"
#include "protocol/io_buffer.h"

// Default constructor (numbers 0, texts empty, dates 1899-12-30 valid); the
// wire reader (fields read in wire order from the buffer's read position,
// SOCKETSERVER::CException when they run out); the server's writer of the
// same bytes; the fewest bytes one record takes on the wire; the field list
// in wire order.
#define QUERY_RESPONSE_STREAM_RECORD(Name)                     \
  Name() = default;                                            \
  explicit Name(CIOBuffer& buffer);                            \
  bool write(CIOBuffer& buffer) const;                         \
  static std::uint32_t minWireSize();                          \
  static ::QueryResponse::detail::Fields<Name> fields()

#define QUERY_RESPONSE_DEFINE_STREAM_RECORD(Name, fieldList)                                              \
  Name::Name(CIOBuffer& buffer) { ::QueryResponse::detail::ReadFields<Name>(buffer, *this, fieldList); } \
  bool Name::write(CIOBuffer& buffer) const {                                                             \
    return ::QueryResponse::detail::WriteFields<Name>(buffer, *this, fieldList);                         \
  }                                                                                                       \
  std::uint32_t Name::minWireSize() {                                                                     \
    static const std::uint32_t size = ::QueryResponse::detail::MinWireSize<Name>(fieldList);             \
    return size;                                                                                          \
  }                                                                                                       \
  ::QueryResponse::detail::Fields<Name> Name::fields() { return fieldList; }

// The XML forms of the six cached account tables.
#define QUERY_RESPONSE_XML_RECORD(Name)          \
  explicit Name(const XML_Parser::Tag& tag);     \
  void writeXml(XML_Parser::Writer& writer) const

#define QUERY_RESPONSE_DEFINE_XML_RECORD(Name, fieldList)                                                     \
  Name::Name(const XML_Parser::Tag& tag) { ::QueryResponse::detail::ReadXmlFields<Name>(tag, *this, fieldList); } \
  void Name::writeXml(XML_Parser::Writer& writer) const {                                                     \
    ::QueryResponse::detail::WriteXmlFields<Name>(writer, *this, fieldList);                                  \
  }

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser
