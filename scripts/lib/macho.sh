# shellcheck shell=bash
# Shell functions for the macOS release (sourced by scripts/package-macos):
# Mach-O files told by their first bytes, and what a folder of the command-line
# tool may not hold because signing its Mach-O files one by one cannot seal it.
# They call the sourcing script's refuse (one line on standard error, then the
# end). Written for the bash macOS ships (3.2).

# What a file is, by its first bytes: "macho" for Mach-O code, thin (0xfeedface,
# 0xfeedfacf, in either byte order) or universal (0xcafebabe, 0xcafebabf,
# big-endian, then the count of its architectures); "zip" for a zip archive (a
# jar is one); else "other". A Java class file begins with 0xcafebabe too,
# followed by its version numbers, which as a count would be 45 or more; a
# universal file holds a handful of architectures.
file_kind() {
  local head
  head=$(od -An -tx1 -N8 <"$1" | tr -d ' \n')
  case $head in
    feedface* | cefaedfe* | feedfacf* | cffaedfe*) echo macho ;;
    cafebabe???????? | cafebabf????????)
      local count=$((16#${head:8:8}))
      if [ "$count" -gt 0 ] && [ "$count" -lt 20 ]; then echo macho; else echo other; fi ;;
    504b0304*) echo zip ;;
    *) echo other ;;
  esac
}

is_macho() { [ "$(file_kind "$1")" = macho ]; }

# The Mach-O files below the folder $1, named as if the folder lay at $2, each
# as "<number of slashes><tab><path>" and a newline. Links are not followed: a
# link is sealed as a link, and what it points to is signed where it lies.
macho_files() {
  local from=$1 to=$2
  find -H "$from" -type f -print0 | while IFS= read -r -d '' file; do
    case $file in *$'\n'*) refuse "a file name holds a line break: $file" ;; esac
    if is_macho "$file"; then
      local path="$to${file#"$from"}" slashes
      slashes=${path//[!\/]/}
      printf '%d\t%s\n' "${#slashes}" "$path"
    fi
  done
}

# The first Mach-O file inside the zip archive $1, or inside an archive it
# holds (three deep at most), as its path there ("inner.zip!lib/x.dylib");
# "?" when unzip cannot read the archive; nothing when it holds none.
macho_in_archive() {
  local archive=$1 depth=${2:-1} dir status=0 file inner found=""
  dir=$(mktemp -d "${TMPDIR:-/tmp}/package-macos-archive.XXXXXX")
  # -P '': an encrypted archive fails instead of asking for its password.
  unzip -qq -o -P '' "$archive" -d "$dir" </dev/null >/dev/null 2>&1 || status=$?
  if [ "$status" -gt 1 ]; then  # 1 is a warning, the files are out
    rm -rf "$dir"
    echo "?"
    return
  fi
  while IFS= read -r -d '' file; do
    case $(file_kind "$file") in
      macho) found=${file#"$dir"/} ;;
      zip)
        if [ "$depth" -lt 3 ]; then
          inner=$(macho_in_archive "$file" $((depth + 1)))
          [ -z "$inner" ] || found="${file#"$dir"/}!$inner"
        fi ;;
    esac
    [ -z "$found" ] || break
  done < <(find "$dir" -type f -print0)
  rm -rf "$dir"
  printf '%s' "$found"
}

# Whether a relative link at $1 (its path below the bundle's folder) whose
# target is $2 leads out of the bundle, read as the path says (".." climbs).
leaves_bundle() {
  local link=$1 target=$2 part depth=-1
  local -a parts
  IFS=/ read -r -a parts <<<"$link"
  for part in ${parts[@]+"${parts[@]}"}; do
    [ -z "$part" ] || depth=$((depth + 1))
  done
  IFS=/ read -r -a parts <<<"$target"
  for part in ${parts[@]+"${parts[@]}"}; do
    case $part in
      "" | .) ;;
      ..) depth=$((depth - 1)); [ "$depth" -ge 0 ] || return 0 ;;
      *) depth=$((depth + 1)) ;;
    esac
  done
  return 1
}

# Refuses the folder $2, which the setting $1 names and the staging copies as
# $3 (its path below the bundle's folder, "Contents/Resources/..."), when it
# holds what the signing cannot seal or what notarization or codesign --strict
# refuse: a nested .app or .framework bundle (sealed as a bundle, never file by
# file), a symbolic link that is absolute or leads out of the bundle, or Mach-O
# code inside a zip or jar archive (which codesign never reaches, and the
# notary service rejects unsigned).
check_tool_folder() {
  local name=$1 dir=$2 place=$3 path target inner
  path=$(find -H "$dir" -type d \( -name '*.app' -o -name '*.framework' \) -print | LC_ALL=C sort | sed -n 1p)
  [ -z "$path" ] || refuse "$name holds a nested bundle, which signing file by file cannot seal: $path"

  while IFS= read -r -d '' path; do
    target=$(readlink "$path")
    case $target in
      /*) refuse "$name holds a symbolic link to an absolute path: $path -> $target" ;;
    esac
    if leaves_bundle "$place/${path#"$dir"/}" "$target"; then
      refuse "$name holds a symbolic link that leads out of the bundle: $path -> $target"
    fi
  done < <(find -H "$dir" -mindepth 1 -type l -print0)

  while IFS= read -r -d '' path; do
    [ "$(file_kind "$path")" = zip ] || continue
    command -v unzip >/dev/null 2>&1 || refuse "unzip is missing, and $name holds a zip archive: $path"
    inner=$(macho_in_archive "$path")
    case $inner in
      "") ;;
      "?") refuse "$name holds a zip archive unzip cannot read, so its code cannot be checked: $path" ;;
      *) refuse "$name holds Mach-O code inside an archive, which signing cannot reach: $path ($inner)" ;;
    esac
  done < <(find -H "$dir" -type f -print0)
}
