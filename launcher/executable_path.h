#ifndef ORVANE_LAUNCHER_EXECUTABLE_PATH_H
#define ORVANE_LAUNCHER_EXECUTABLE_PATH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the path of the running executable, as the system reports it, into
   buf. Returns 0 on success; non-zero when the path cannot be had or does not
   fit into size bytes together with its terminator. */
int executable_path(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
