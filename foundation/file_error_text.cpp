/*
 * Puts failures and sizes into words for the user. FileErrorText translates the common error
 * numbers, SetAsideFailureText adds the one code that is not a system error and passes on the
 * rest, and SetAsideCopiesText joins a count, its plural and a readable size.
 */
#include "foundation/file_error_text.h"

#include <cerrno>
#include <cstring>

#include "foundation/localized_text.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"

std::string FileErrorText(int error) {
  switch (error) {
    case ENOSPC: return LocalizedText("На устройстве не осталось места", "No space left on device");
    case EDQUOT: return LocalizedText("Превышена дисковая квота", "Disk quota exceeded");
    case EFBIG: return LocalizedText("Файл слишком велик", "File too large");
    case EACCES:
    case EPERM: return LocalizedText("Отказано в доступе", "Permission denied");
    case EROFS: return LocalizedText("Файловая система доступна только для чтения", "Read-only file system");
    case EIO: return LocalizedText("Ошибка ввода/вывода", "Input/output error");
    case ENOENT: return LocalizedText("Нет такого файла или каталога", "No such file or directory");
    case ENOTDIR: return LocalizedText("Часть пути не является каталогом", "Not a directory");
    case EISDIR: return LocalizedText("На этом месте каталог", "Is a directory");
    case ENAMETOOLONG: return LocalizedText("Слишком длинное имя файла", "File name too long");
    case EMFILE:
    case ENFILE: return LocalizedText("Слишком много открытых файлов", "Too many open files");
    // Zero means no error was recorded; strerror would describe it as a success.
    case 0: return LocalizedText("причина неизвестна", "reason unknown");
    default: return std::strerror(error);
  }
}

std::string SetAsideFailureText(int error) {
  // This code is the platform layer's own, so it has to be caught before FileErrorText, which
  // would take it for a system error number.
  if (error == platform::files::kSeriesFull)
    return platform::text::FormatC(
        LocalizedText("в папке уже %d его копий; удалите ненужные", "the folder holds %d copies of it already; "
                                                                     "remove those not needed")
            .c_str(),
        platform::files::kMaxSetAsideCopies);
  return FileErrorText(error);
}

namespace {

// "1,5 МБ": the size in the largest unit that keeps it above 1.
std::string SizeText(unsigned long long bytes) {
  static const char* const kUnits[][2] = {{"байт", "bytes"}, {"КБ", "KB"}, {"МБ", "MB"}, {"ГБ", "GB"}, {"ТБ", "TB"}};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit however large the value. 1572864 bytes become 1536, then 1.5 after two
  // divisions, which gives "1,5 МБ"; plain bytes are printed as a whole number.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  std::string number = unit == 0 ? std::to_string(bytes) : platform::text::FormatC("%.1f", value);
  for (char& c : number)
    if (c == '.') c = ',';
  return number + " " + LocalizedText(kUnits[unit][0], kUnits[unit][1]);
}

// The Russian plural of "копия" for a count.
const char* CopiesWord(int count) {
  // The last two digits go first because 11 to 14 break the rule of the last digit: 12 takes
  // "копий", but 22 takes "копии", 21 "копия" and 25 "копий".
  const int last2 = count % 100, last = count % 10;
  if (last2 >= 11 && last2 <= 14) return "копий";
  if (last == 1) return "копия";
  if (last >= 2 && last <= 4) return "копии";
  return "копий";
}

}  // namespace

std::string SetAsideCopiesText(int count, unsigned long long bytes) {
  if (count < 2) return {};
  return std::to_string(count) + " " + LocalizedText(CopiesWord(count), "copies") + LocalizedText(", вместе ", ", ") +
         SizeText(bytes);
}
