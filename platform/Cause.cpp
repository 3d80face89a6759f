/*
 * Turns a system error code into short lower-case words for a message: fixed words for the common
 * errno values and for kLockedError, and the system's own message for any other code.
 */
#include "platform/Cause.h"

#include "platform/File.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace os {

std::string causeText(int code) {
    switch (code) {
    case 0:
        return {};
    case kLockedError:
    case EAGAIN:
        return "locked by another program";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
    case EDQUOT:
        return "disk full";
    case EFBIG:
        return "file too large";
    case ENOENT:
        return "no such file or folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "is a folder";
    case ENAMETOOLONG:
        return "name too long";
    case ELOOP:
        return "too many symbolic links";
    case EEXIST:
        return "already exists";
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case ENOMEM:
        return "out of memory";
    case EIO:
        return "input/output error";
    case EXDEV:
        return "on another file system";
    default: {
        // Any other code takes the system's message with its first letter lowered when that letter
        // is an ASCII capital, so that a message beginning "Bad" reads "bad" after the caller's
        // own text.
        std::string text = std::system_category().message(code);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    }
}

}  // namespace os
