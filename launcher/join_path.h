#ifndef ORVANE_LAUNCHER_JOIN_PATH_H
#define ORVANE_LAUNCHER_JOIN_PATH_H

#include <limits.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes dir followed by tail into out; false when that does not fit. The
   join is plain text: a ".." step in tail stays in the result. */
bool join_path(char out[PATH_MAX], const char *dir, const char *tail);

#ifdef __cplusplus
}
#endif

#endif
