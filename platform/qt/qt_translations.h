#pragma once
// Qt's own windows (the print and print preview dialogs, the file dialogs,
// the standard buttons of message boxes, the edits' context menus) in
// Russian like the rest of the terminal, from the translations the system
// ships with Qt (Debian: qt6-translations-l10n).
#include <QString>
#include <QTranslator>
#include <memory>

namespace platform::qt {

// Loads Qt's Russian translations from `folder` (empty: Qt's translations
// folder) and installs them in the application; they stay while the
// returned translator lives. Null when they are not there.
std::unique_ptr<QTranslator> InstallQtRussian(const QString& folder = {});

}  // namespace platform::qt
