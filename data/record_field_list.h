#pragma once
// The field list of a stream-form record: (name, member) pairs in wire order
// (record_fields.h walks them). Names are the fields' names in the wire
// format's tables, and the element names of the cached tables' XML.
#include <span>
#include <string>
#include <variant>

#include "foundation/colorref.h"
#include "foundation/ole_date_time.h"

namespace QueryResponse::detail {

// Eight bytes on the wire that the record does not keep.
struct Dropped8 {};

template <class R>
using FieldMember = std::variant<int R::*, double R::*, OleDateTime R::*, std::string R::*, COLORREF R::*, Dropped8>;

template <class R>
struct Field {
  const char* name;
  FieldMember<R> member;
};

template <class R>
using Fields = std::span<const Field<R>>;

}  // namespace QueryResponse::detail
