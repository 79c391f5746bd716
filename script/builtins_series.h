#pragma once
// The series built-ins: averages, sums, extremes, standard deviation,
// linear regression and the advance/decline difference over the recent bars,
// and the array variants. The FC variants keep a running value per bar
// number and set themselves up afresh whenever the previous bar number has
// none (first call after bar 0, a new run), so a call that starts late still
// gives values.
#include <memory>
#include <string_view>

#include "script/builtins_base.h"

namespace script {

bool EL_IsSeriesBuiltin(std::string_view name);
std::unique_ptr<EL_Word> EL_MakeSeriesBuiltin(std::string_view name);

}  // namespace script
