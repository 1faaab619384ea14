# The Mac's side of scripts/install-deps, sourced by it on Darwin: Xcode's
# command-line tools (the compilers, the SDK, make, python3, lipo, codesign)
# must be there, and what else a set needs comes from Homebrew.
# install_macos_deps LIST_ONLY SET...

# The Homebrew formulae of a set, one a line; fails for a set that is
# Linux's alone.
macos_formulae() {
  case "$1" in
    # toolchain, and the stand-in viewer and the bundled runtime
    run) printf '%s\n' cmake ninja node ;;
    # the tests; LLVM's yaml2obj makes the release tests' Mach-O files
    test) printf '%s\n' cmake ninja node googletest llvm ;;
    mac-check | mac-cross | package | bench | fuzz)
      echo "install-deps: the '$1' set is a check that runs on Linux; on a Mac, 'make run' and 'make test' build and test the Cocoa app itself" >&2
      return 2
      ;;
    *)
      echo "install-deps: unknown package set '$1' (known on a Mac: run, test)" >&2
      return 2
      ;;
  esac
}

install_macos_deps() {
  # (macOS's own bash is 3.2: no mapfile, and no empty array under set -u.)
  local list_only=$1 set names= formula missing=
  shift
  for set in "$@"; do
    names="$names $(macos_formulae "$set")" || exit 2
  done
  local formulae
  formulae=$(printf '%s\n' $names | sort -u | tr '\n' ' ')
  formulae=${formulae% }
  if [ -n "$list_only" ]; then
    echo "(Xcode's command-line tools)"
    printf '%s\n' $formulae
    return 0
  fi

  # xcode-select answers the tools' folder once they are installed; a
  # folder left behind by a removed install has no compiler in it.
  if ! xcode-select -p >/dev/null 2>&1 || ! clang++ --version >/dev/null 2>&1; then
    echo "install-deps: Xcode's command-line tools are missing: run 'xcode-select --install', then try again." >&2
    exit 1
  fi

  if ! command -v brew >/dev/null 2>&1; then
    echo "install-deps: Homebrew is missing (https://brew.sh): install it, or install $formulae another way, then try again." >&2
    echo "install-deps: with Homebrew: brew install $formulae" >&2
    exit 1
  fi
  for formula in $formulae; do
    brew list --formula --versions "$formula" >/dev/null 2>&1 || missing="$missing $formula"
  done
  [ -n "$missing" ] || return 0
  echo "install-deps: installing${missing}"
  HOMEBREW_NO_AUTO_UPDATE=1 brew install --formula $missing
}
