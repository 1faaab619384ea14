/* Linux only: the executable's path from /proc/self/exe. */
#if !defined(__linux__)
#error "executable_path_linux.c is for Linux"
#endif

#include <sys/types.h>
#include <unistd.h>

#include "executable_path.h"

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
