// The fake viewer's FAKE_VIEWER_OWNER=hidden for a user without privileges:
// what makes its descriptors unreadable to that same user, where the system
// has it. False where it has not.
#pragma once

bool hide_descriptors();
