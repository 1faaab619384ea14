#include "executable_path.h"

#ifdef __APPLE__

#include <mach-o/dyld.h>
#include <stdint.h>

int executable_path(char *buf, size_t size) {
    uint32_t capacity = size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
    return _NSGetExecutablePath(buf, &capacity) != 0;
}

#else

#include <sys/types.h>
#include <unistd.h>

int executable_path(char *buf, size_t size) {
    ssize_t length = readlink("/proc/self/exe", buf, size);
    /* readlink cuts a long path silently and never adds a terminator, so a
       result that fills the whole buffer may be a cut one. */
    if (length < 0 || (size_t)length >= size) {
        return 1;
    }
    buf[length] = '\0';
    return 0;
}

#endif
