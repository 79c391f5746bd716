/*
 * Checks the sizes of script arrays and addresses their elements. EL_CheckArraySizes turns a
 * failed EL_ArrayElementCount into an exception before storage is made. An index list holds
 * expressions and their last values: Evaluate fills the values, then EL_FlatPosition reads them
 * through At and maps them to one position in the flat storage.
 */
#include "script/el_array_storage.h"

#include "foundation/localized_text.h"
#include "script/el_numeric.h"
#include "script/el_nodes.h"

namespace script {

std::string EL_TextWrongDimensions() {
  return "Index dimension does not coincide with array dimension";
}

std::string EL_TextWrongIndex() { return LocalizedText("Неправильный индекс", "Wrong Index"); }

int64_t EL_ArrayElementCount(const std::vector<int>& sizes, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return int64_t{-1};
  };
  if (sizes.size() > static_cast<std::size_t>(EL_MaxIndices)) return fail(EL_TextWrongDimensions());
  // No sizes leave a count of 1, a single element; {3, 4} gives 12, and {3, 0} gives 0.
  int64_t count = 1;
  for (const int size : sizes) {
    if (size < 0) return fail(EL_TextWrongIndex());
    // count is at most 16777216 before this step, so times an int it stays below 2^55.
    count *= size;
    // Checked at every step, so the product never leaves 64 bits.
    if (count > EL_MaxArrayElements)
      return fail(LocalizedText("Слишком большой массив", "Array too large"));
  }
  return count;
}

void EL_CheckArraySizes(const std::vector<int>& sizes, bool series) {
  std::string error;
  const int64_t count = EL_ArrayElementCount(sizes, &error);
  if (count < 0) throw EL_Exception_ExecutionError(error);
  // At 8 bytes for each of 1024 bars, 256 MiB allows 32768 elements: {200, 200} is 40000 and fails
  // as a series but passes otherwise.
  if (series && count * int64_t(sizeof(double)) * 1024 > EL_MaxSeriesArrayBytes)
    throw EL_Exception_ExecutionError(LocalizedText("Слишком большой массив", "Array too large"));
}

EL_IndexList::EL_IndexList(std::vector<EL_ExprPtr> expressions) : m_expressions(std::move(expressions)) {
  if (m_expressions.size() > static_cast<std::size_t>(EL_MaxIndices))
    throw EL_Exception_ExecutionError("Index is out of bounds");
  m_count = static_cast<int>(m_expressions.size());
}

void EL_IndexList::Evaluate(EL_RunState& state) {
  // SetValues can change m_count without touching the expressions, so both bounds are needed.
  for (int i = 0; i < m_count && i < static_cast<int>(m_expressions.size()); ++i)
    m_indices[i] = EL_ToInt(m_expressions[i]->GetNumber(state, 0, nullptr));
}

int EL_IndexList::At(int i) const {
  if (i < 0 || i >= m_count) throw EL_Exception_ExecutionError("Index is out of bounds");
  return m_indices[i];
}

void EL_IndexList::SetValues(const std::vector<int>& values) {
  if (values.size() > static_cast<std::size_t>(EL_MaxIndices))
    throw EL_Exception_ExecutionError("Index is out of bounds");
  m_count = static_cast<int>(values.size());
  for (int i = 0; i < m_count; ++i) m_indices[i] = values[i];
}

std::string EL_IndexList::Text() const {
  std::string text = "[";
  for (std::size_t i = 0; i < m_expressions.size(); ++i) {
    if (i) text += ",";
    text += m_expressions[i]->ToSource();
  }
  return text + "]";
}

std::unique_ptr<EL_IndexList> EL_IndexList::Clone(ELang_Script* target) const {
  // Only the expressions are copied; the clone's values are 0 until its own Evaluate.
  std::vector<EL_ExprPtr> copies;
  for (const auto& e : m_expressions) copies.push_back(EL_CloneAs(e.get(), target));
  return std::make_unique<EL_IndexList>(std::move(copies));
}

// The evaluated values in m_indices play no part here, and Hash must leave them out too, or equal
// lists could hash apart.
bool EL_IndexList::Equals(const EL_IndexList* other) const {
  if (!other || other->m_count != m_count || other->m_expressions.size() != m_expressions.size())
    return false;
  for (std::size_t i = 0; i < m_expressions.size(); ++i)
    if (!EL_NodesEqual(m_expressions[i].get(), other->m_expressions[i].get())) return false;
  return true;
}

std::size_t EL_IndexList::Hash() const {
  std::size_t h = EL_HashMix(static_cast<std::size_t>(m_count), m_expressions.size());
  for (const auto& e : m_expressions) h = EL_HashMix(h, EL_NodeHash(e.get()));
  return h;
}

int64_t EL_FlatPosition(const std::vector<int>& sizes, int64_t count, const EL_IndexList& indices) {
  const int n = static_cast<int>(sizes.size());
  if (indices.Count() != n) throw EL_Exception_ExecutionError(EL_TextWrongDimensions());
  int64_t position = 0, stride = 1;
  for (int k = 0; k < n; ++k) {
    // For sizes {3, 4} the strides are 1 and 3, so indices (2, 1) give 2 + 1 * 3 = 5.
    position += int64_t(indices.At(k)) * stride;
    stride *= sizes[k];
  }
  if (position < 0 || position >= count) throw EL_Exception_ExecutionError(EL_TextWrongIndex());
  return position;
}

}  // namespace script
