#pragma once
// The read-only edits of the trading dialogs, as the platform's behave: the
// field takes the focus like any edit (a click or Tab puts the caret in it,
// so what is typed next never lands in the field that had the focus
// before), refuses typing, and is drawn on the dialog's own colour whatever
// the style (a style sheet: some styles paint every edit on their own base
// colour and ignore the field's palette).
#include <functional>

class QLineEdit;

namespace trading_views {

void ShowAsReadOnly(QLineEdit* edit);

// The keys of an up-down control beside its read-only field: Up and PgUp
// step up, Down and PgDn step down, as the arrows do; nothing else is
// taken from the field.
void StepWithArrowKeys(QLineEdit* edit, std::function<void(bool up)> step);

}  // namespace trading_views
