// macOS: libproc tells a user of all its own processes' descriptors.
#if !defined(__APPLE__)
#error "hide_owner_macos.cpp is for macOS"
#endif
#include "hide_owner.hpp"

bool hide_descriptors() { return false; }
