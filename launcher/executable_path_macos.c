/* macOS only: the executable's path from dyld. */
#if !defined(__APPLE__)
#error "executable_path_macos.c is for macOS"
#endif

#include <mach-o/dyld.h>
#include <stdint.h>

#include "executable_path.h"

int executable_path(char *buf, size_t size) {
    uint32_t capacity = size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
    return _NSGetExecutablePath(buf, &capacity) != 0;
}
