/* Where the pieces carried in the app bundle lie. orvane-desktop and
   orvane-cli both find them from the folder of their own executable
   (Contents/MacOS); the bundle staging puts them there. Plain C, so that the
   launcher and the app include the same text. */
#ifndef ORVANE_BUNDLE_LAYOUT_H
#define ORVANE_BUNDLE_LAYOUT_H

/* The JavaScript runtime, in the executable's folder. */
#define ORVANE_BUNDLE_RUNTIME "orvane-sidecar"

/* The app's orphan guard program, in the executable's folder. */
#define ORVANE_BUNDLE_GUARD "orvane-guard"

/* In the executable folder's parent (Contents): the command-line tool's entry
   file and its database assets folder. */
#define ORVANE_BUNDLE_ENTRY "Resources/cli-runtime/dist/index.js"
#define ORVANE_BUNDLE_ASSETS "Resources/pglite"

#endif
