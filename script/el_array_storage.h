#pragma once
// Element storage of script arrays and the index lists that address them.
#include <cstdint>
#include <string>
#include <vector>

#include "script/el_node.h"

namespace script {

// Limits that keep a script (or a compiled file) from exhausting memory.
inline constexpr int EL_MaxIndices = 20;                 // index expressions, and array dimensions
inline constexpr int64_t EL_MaxArrayElements = 16777216;  // elements of one array
inline constexpr int64_t EL_MaxSeriesArrayBytes = 256ll << 20;  // a 1024-bar ring of arrays

// Texts of the string table for array access errors.
std::string EL_TextWrongDimensions();  // 350
std::string EL_TextWrongIndex();       // 351

// The element count of an array of these sizes, or -1 (with `error` set)
// when there are more than EL_MaxIndices dimensions, a negative size, or
// more than EL_MaxArrayElements elements.
int64_t EL_ArrayElementCount(const std::vector<int>& sizes, std::string* error = nullptr);
// Throws EL_Exception_ExecutionError when an array of these sizes may not be
// made; `series` also bounds the memory of its 1024-bar ring.
void EL_CheckArraySizes(const std::vector<int>& sizes, bool series);

class EL_IndexList {
 public:
  EL_IndexList() = default;
  // One index per expression; more than EL_MaxIndices throws
  // EL_Exception_ExecutionError.
  explicit EL_IndexList(std::vector<EL_ExprPtr> expressions);

  // Evaluates each index expression at the current bar, truncated.
  void Evaluate(EL_RunState& state);
  // Index i; throws "Index is out of bounds" outside 0..Count()-1.
  int At(int i) const;
  int Count() const { return m_count; }
  // Sets evaluated values directly (tests, built-ins that index arrays).
  void SetValues(const std::vector<int>& values);
  // "[" index texts joined by "," "]".
  std::string Text() const;
  std::unique_ptr<EL_IndexList> Clone(ELang_Script* target) const;
  bool Equals(const EL_IndexList* other) const;
  // A hash of what Equals compares.
  std::size_t Hash() const;
  const std::vector<EL_ExprPtr>& Expressions() const { return m_expressions; }

 private:
  int m_indices[EL_MaxIndices] = {};
  int m_count = 0;
  std::vector<EL_ExprPtr> m_expressions;
};

// Flat position of `indices` over `sizes` (the first index varies fastest);
// text 350 when the counts differ, 351 outside the array.
int64_t EL_FlatPosition(const std::vector<int>& sizes, int64_t count, const EL_IndexList& indices);

// The elements are allocated on first use, not when the array is made: a
// compiled file that declares large arrays costs nothing until a script
// runs with them.
template <typename T>
class EL_ArrayStorage {
 public:
  EL_ArrayStorage() : m_count(1) {}
  // The sizes must have passed EL_CheckArraySizes.
  explicit EL_ArrayStorage(std::vector<int> sizes)
      : m_dimensions(std::move(sizes)), m_count(EL_ArrayElementCount(m_dimensions)) {}

  int64_t Count() const { return m_count; }
  const std::vector<int>& Dimensions() const { return m_dimensions; }
  T& At(const EL_IndexList& indices) { return Elements()[EL_FlatPosition(m_dimensions, m_count, indices)]; }
  const T& At(const EL_IndexList& indices) const {
    return Elements()[EL_FlatPosition(m_dimensions, m_count, indices)];
  }
  void Fill(const T& value) { m_elements.assign(static_cast<std::size_t>(m_count), value); }
  // The elements when they were made, else null (every element the default):
  // looking at an array does not allocate it.
  const T* Made() const { return m_elements.empty() ? nullptr : m_elements.data(); }
  std::vector<T>& Elements() const {
    if (m_elements.empty() && m_count > 0) m_elements.resize(static_cast<std::size_t>(m_count));
    return m_elements;
  }

 private:
  std::vector<int> m_dimensions;
  int64_t m_count;
  mutable std::vector<T> m_elements;
};

}  // namespace script
