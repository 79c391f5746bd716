#pragma once
// Qt's own windows (the print and print preview dialogs, the file dialogs,
// the standard buttons of message boxes, the edits' context menus) in
// Russian like the rest of the terminal, from the translations the system
// ships with Qt (Debian: qt6-translations-l10n) and the system's locale
// data (the file types of the file dialogs, from the MIME database).
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

namespace platform::qt {

// Qt's Russian translations, with the few texts of Qt's widgets that the
// system's translations lack (the file dialog's "Folder"). While it lives,
// Qt's default locale is Russian too, so that what Qt's widgets take from
// the locale (file type names, month and day names) is Russian; the
// program's own numbers never go through that locale.
class QtRussian : public QTranslator {
 public:
  QtRussian();
  ~QtRussian() override;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;

 private:
  QLocale m_previousLocale;
};

// Loads Qt's Russian translations from `folder` (empty: Qt's translations
// folder) and installs them in the application; they stay while the
// returned translator lives. Null when they are not there.
std::unique_ptr<QTranslator> InstallQtRussian(const QString& folder = {});

}  // namespace platform::qt
