#pragma once
// Records whose every field holds a value of its own, made from a seed:
// negative and positive ints, doubles with more decimals than a cache file
// keeps, dates, colours, and Cyrillic texts with the characters that need
// escaping (every other text field has a line break instead).
#include <string>
#include <type_traits>

#include "data/record_fields.h"

namespace datatest {

// (Not inlined: GCC would otherwise warn about branches for field kinds the
// record does not have, which its field list never reaches.)
template <class T>
[[gnu::noinline]] void FillSample(T& record, int seed) {
  using namespace QueryResponse::detail;
  int i = 0;
  for (const Field<T>& f : T::fields()) {
    const int v = seed * 100 + ++i;
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, int T::*>)
            record.*member = v % 3 ? v : -v;
          else if constexpr (std::is_same_v<M, double T::*>)
            record.*member = v / 7.0;
          else if constexpr (std::is_same_v<M, OleDateTime T::*>)
            record.*member = OleDateTime(2009, 1 + v % 12, 1 + v % 28, v % 24, v % 60, (v * 7) % 60);
          else if constexpr (std::is_same_v<M, std::string T::*>)
            record.*member = i % 2 ? "Счёт «" + std::to_string(v) + "» & <Ко> \"A\"" : "line1\nline2 " + std::to_string(v);
          else if constexpr (std::is_same_v<M, COLORREF T::*>)
            record.*member = static_cast<COLORREF>(v * 0x10203) & 0xFFFFFF;
        },
        f.member);
  }
}

template <class T>
T SampleRecord(int seed) {
  T record;
  FillSample(record, seed);
  return record;
}

}  // namespace datatest
