#pragma once
// The type-aware order of grid cell texts: day/month/year dates by date,
// numbers with thousands separators by their digits, other numbers by value,
// the rest as text in the windows-1251 order; and the grid's quicksort of
// rows by one column with it. Texts are UTF-8.
#include <functional>
#include <string>
#include <string_view>

namespace shell {

// Negative, 0 or positive as a sorts before, with or after b. An empty (or
// all blank) a sorts before anything, itself included (-1).
int CompareCellText(std::string_view a, std::string_view b);

// Texts compared character by character in the windows-1251 order ('Ё' and
// 'ё' before 'А'); characters that code page lacks sort after all of its own.
int CompareCp1251Order(std::string_view a, std::string_view b);

// Quicksort of the rows low..high by the texts `text(row)` of one column:
// the pivot text is copied once per partition; two rows change places
// (`swap`) only when their texts differ. Not stable. False when high <= low.
using RowText = std::function<std::string_view(int row)>;
using RowSwap = std::function<void(int a, int b)>;
bool SortRowsByText(int low, int high, bool ascending, const RowText& text, const RowSwap& swap);

}  // namespace shell
