/*
 * Maps each listed error number to a fixed Russian sentence through one switch, and builds any
 * other number's text from the C library's own text and the number. The result is a plain
 * std::string, so callers with and without Qt get the same bytes.
 */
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
    // EMFILE and ENFILE fall through to one text, so the per-process limit and the system-wide
    // limit are worded alike.
    case EMFILE:
    case ENFILE: return "Слишком много открытых файлов";
    case ENOMEM: return "Недостаточно памяти";
    case EBADF: return "Неверный дескриптор файла";
    case EOPNOTSUPP: return "Операция не поддерживается";
    case EINVAL: return "Недопустимый аргумент";
    case ENXIO: return "Нет такого устройства или адреса";
    case ENODEV: return "Нет такого устройства";
    case EXDEV: return "Ссылка между разными устройствами";
    case EMLINK: return "Слишком много ссылок";
    case ESTALE: return "Устаревший дескриптор файла";
    case ENOTCONN: return "Файловая система не подключена";
    case ETIMEDOUT: return "Время ожидания истекло";
    case EAGAIN: return "Ресурс временно недоступен";
    case EINTR: return "Прерван системный вызов";
    case EOVERFLOW: return "Значение слишком велико";
    default:
        // strerror follows the process's locale, so only this branch may come out in another
        // language. The number is appended so that the case can still be told apart, e.g. an
        // unlisted 71 gives the system's text followed by " (код ошибки 71)".
        return std::string(std::strerror(ErrorNumber)) + " (код ошибки " + std::to_string(ErrorNumber) + ")";
    }
}

} // namespace druvik
