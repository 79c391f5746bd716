#pragma once
// Saving a strategy report as the report dialogs' "Сохранить" does.
#include <functional>
#include <string>

#include "platform/ui/dialogs.h"

// Asks for the file with `request`, writes it with `write` and opens it in
// the desktop's program. A file that cannot be written is reported in a box
// titled `caption` (with the reason `write` gives) and nothing opens.
void Gpp_SaveReport(const platform::ui::FileDialogRequest& request, const std::string& caption,
                    const std::function<bool(const std::string& path, std::string& error)>& write);
