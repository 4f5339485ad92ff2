#include "SystemErrorReason.h"

#include <cerrno>
#include <cstring>

namespace druvik {

std::string SystemErrorReason(int ErrorNumber)
{
    switch (ErrorNumber) {
    case ENOSPC: return "Нет свободного места на устройстве";
    case EDQUOT: return "Превышена дисковая квота";
    case EFBIG: return "Файл слишком велик";
    case EACCES: return "Отказано в доступе";
    case EPERM: return "Операция не позволена";
    case EROFS: return "Файловая система доступна только для чтения";
    case EIO: return "Ошибка ввода-вывода";
    case ENOENT: return "Нет такого файла или папки";
    case ENOTDIR: return "Часть пути не является папкой";
    case EISDIR: return "Это папка, а не файл";
    case ENAMETOOLONG: return "Слишком длинное имя файла";
    case ELOOP: return "Слишком много уровней символьных ссылок";
    case ETXTBSY: return "Файл занят";
    case EBUSY: return "Устройство или ресурс заняты";
    case EMFILE:
    case ENFILE: return "Слишком много открытых файлов";
    case ENOMEM: return "Недостаточно памяти";
    default:
        return std::string(std::strerror(ErrorNumber)) + " (код ошибки " + std::to_string(ErrorNumber) + ")";
    }
}

} // namespace druvik
