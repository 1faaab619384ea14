/* orvane-cli: runs the command-line tool carried in the app bundle. It finds
   the bundle from the real location of this executable, then replaces itself
   with the bundle's JavaScript runtime, which runs the tool's entry file with
   our arguments. Nothing is printed unless something fails. */

#include "bundle/layout.h"
#include "executable_path.h"
#include "join_path.h"

#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char INCOMPLETE_RUNTIME[] = "orvane: the Orvane app runtime is incomplete; reinstall the latest DMG\n";

int main(int argc, char *argv[]) {
    char executable[PATH_MAX];
    char directory[PATH_MAX];
    char runtime[PATH_MAX];
    char entry[PATH_MAX];
    char assets[PATH_MAX];

    if (executable_path(executable, sizeof executable) != 0) {
        fputs("orvane: could not locate the Orvane app launcher\n", stderr);
        return 1;
    }
    /* Following links leads a link placed anywhere back into the bundle. */
    if (realpath(executable, directory) == NULL) {
        perror("orvane: could not resolve the Orvane app launcher");
        return 1;
    }
    char *last_slash = strrchr(directory, '/');
    if (last_slash == NULL) {
        return 1;
    }
    *last_slash = '\0';

    /* A path cut short to fit its buffer would name some other file. */
    bool formatted = join_path(runtime, directory, "/" ORVANE_BUNDLE_RUNTIME) &&
                     join_path(entry, directory, "/../" ORVANE_BUNDLE_ENTRY) &&
                     join_path(assets, directory, "/../" ORVANE_BUNDLE_ASSETS);
    if (!formatted || access(runtime, X_OK) != 0 || access(entry, R_OK) != 0) {
        fputs(INCOMPLETE_RUNTIME, stderr);
        return 1;
    }

    setenv("ORVANE_PGLITE_ASSETS", assets, 1);

    /* The runtime, the entry file, our arguments after our own name, and the
       null pointer that calloc leaves at the end. */
    size_t forwarded = argc > 1 ? (size_t)argc - 1 : 0;
    char **arguments = calloc(forwarded + 3, sizeof *arguments);
    if (arguments == NULL) {
        return 1;
    }
    arguments[0] = runtime;
    arguments[1] = entry;
    if (forwarded > 0) {
        memcpy(&arguments[2], &argv[1], forwarded * sizeof *arguments);
    }

    execv(runtime, arguments);
    perror("orvane: could not start the Orvane app runtime");
    free(arguments);
    return 1;
}
