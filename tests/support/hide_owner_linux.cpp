// Linux: a process that is not dumpable has its /proc/<pid>/fd owned by root.
#if !defined(__linux__)
#error "hide_owner_linux.cpp is for Linux"
#endif
#include <sys/prctl.h>

#include "hide_owner.hpp"

bool hide_descriptors() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }
