// The downloads still running, so that quitting asks about them first
// (close_questions.hpp) and none is left half-written under its name.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::shell::gtk {

// Counts `download` as running until it finishes or fails; before any
// other handler of the download is connected. Main thread.
void track_running_download(WebKitDownload* download);

// The names of the downloads running, oldest first: their file's name once
// they have one, else the name suggested for them.
std::vector<std::string> running_downloads();

// Stops every running download and removes what it has written, its file
// included: nothing half-written stays under a download's name.
void abandon_running_downloads();

// Asks the user, over `parent` (nullptr: on its own), whether to quit while
// downloads run; `answer` gets true for "Quit anyway", false for "Wait" or
// when the question goes unanswered (its window went first).
void ask_quit_with_downloads(GtkWindow* parent, std::function<void(bool quit)> answer);

}  // namespace orvane::shell::gtk
