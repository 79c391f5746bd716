#include "foundation/file_error_text.h"

#include <cerrno>
#include <cstring>

#include "foundation/localized_text.h"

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
    case 0: return LocalizedText("причина неизвестна", "reason unknown");
    default: return std::strerror(error);
  }
}
