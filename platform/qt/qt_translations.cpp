#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <cstring>

namespace platform::qt {
namespace {

// Texts of Qt's widgets that Debian's Russian translations of Qt 6 lack
// (their context was renamed in Qt 6): the file dialogs' type column.
struct Missing {
  const char* context;
  const char* source;
  const char* russian;
};
constexpr Missing kMissing[] = {
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
};

}  // namespace

QtRussian::QtRussian() : m_previousLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

QtRussian::~QtRussian() { QLocale::setDefault(m_previousLocale); }

QString QtRussian::translate(const char* context, const char* sourceText, const char* disambiguation, int n) const {
  QString text = QTranslator::translate(context, sourceText, disambiguation, n);
  if (!text.isEmpty() || !context || !sourceText) return text;
  for (const Missing& m : kMissing)
    if (std::strcmp(m.context, context) == 0 && std::strcmp(m.source, sourceText) == 0)
      return QString::fromUtf8(m.russian);
  return text;
}

std::unique_ptr<QTranslator> InstallQtRussian(const QString& folder) {
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto translator = std::make_unique<QtRussian>();
  // Not there: the translator goes, and the locale with it.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), from) ||
      !QCoreApplication::installTranslator(translator.get()))
    return nullptr;
  return translator;
}

}  // namespace platform::qt
