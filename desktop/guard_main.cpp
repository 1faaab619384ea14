// orvane-guard: the orphan guard the app starts beside each viewer where the
// system has no parent-death signal (sys/orphan_guard.hpp).
#include "sys/orphan_guard.hpp"

int main(int argc, char** argv) { return orvane::sys::run_orphan_guard(argc, argv); }
