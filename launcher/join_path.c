/*
 * Joins two strings with snprintf, whose untruncated length reveals a cut result.
 */
#include "join_path.h"

#include <stdio.h>

bool join_path(char out[PATH_MAX], const char *dir, const char *tail) {
    int length = snprintf(out, PATH_MAX, "%s%s", dir, tail);
    return length >= 0 && length < PATH_MAX;
}
