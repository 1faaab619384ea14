# shellcheck shell=bash
# Shell functions for the macOS release (sourced by scripts/package-macos):
# Mach-O files told by their first bytes, and what a folder of the command-line
# tool may not hold because signing its Mach-O files one by one cannot seal it.
# They call the sourcing script's refuse (one line on standard error, then the
# end). Written for the bash macOS ships (3.2).

# What a file is, by its first bytes: "macho" for Mach-O code, thin (0xfeedface,
# 0xfeedfacf, in either byte order) or universal (0xcafebabe, 0xcafebabf,
# big-endian, then the count of its architectures); "zip" for a zip archive (a
# jar is one); "tar" for a tar archive ("ustar" at byte 257); "gzip" for a
# gzip'd file (a .tgz, or one file packed alone); else "other". A Java class
# file begins with 0xcafebabe too, followed by its version numbers, which as a
# count would be 45 or more; a universal file holds a handful of architectures.
file_kind() {
  local head
  head=$(od -v -An -tx1 -N262 <"$1" | tr -d ' \n')
  case $head in
    feedface* | cefaedfe* | feedfacf* | cffaedfe*) echo macho ;;
    cafebabe????????* | cafebabf????????*)
      local count=$((16#${head:8:8}))
      if [ "$count" -gt 0 ] && [ "$count" -lt 20 ]; then echo macho; else echo other; fi ;;
    504b0304*) echo zip ;;
    1f8b*) echo gzip ;;
    *)
      if [ "${head:514:10}" = 7573746172 ]; then echo tar; else echo other; fi ;;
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

# Unpacks the archive $1, of the kind $2 (zip, tar or gzip), into the folder
# $3; fails when it cannot be read. A gzip'd file that holds no tar archive is
# one file packed alone, unpacked under the archive's name less ".gz" (or
# with ".unpacked" added).
unpack() {
  local archive=$1 kind=$2 dir=$3 status=0 name
  case $kind in
    zip)
      # -P '': an encrypted archive fails instead of asking for its password.
      unzip -qq -o -P '' "$archive" -d "$dir" </dev/null >/dev/null 2>&1 || status=$?
      [ "$status" -le 1 ] ;;  # 1 is a warning, the files are out
    tar) tar -xf "$archive" -C "$dir" </dev/null >/dev/null 2>&1 ;;
    gzip)
      # Unpacked beside the folder first: a tar archive inside is unpacked in
      # turn, anything else is the one file.
      gzip -dc <"$archive" >"$dir.unpacked" 2>/dev/null || { rm -f "$dir.unpacked"; return 1; }
      if [ "$(file_kind "$dir.unpacked")" = tar ]; then
        tar -xf "$dir.unpacked" -C "$dir" </dev/null >/dev/null 2>&1 || status=$?
        rm -f "$dir.unpacked"
        return "$status"
      fi
      name=${archive##*/}
      [ "${name%.gz}" != "$name" ] || name=$name.unpacked
      mv "$dir.unpacked" "$dir/${name%.gz}" ;;
    *) return 1 ;;
  esac
}

# The first Mach-O file inside the archive $1 (zip or jar, tar, gzip'd tar or
# gzip'd file), or inside an archive it holds (three deep at most), as its
# path there ("inner.zip!lib/x.dylib"); "?" when it cannot be unpacked, or
# the path of an inner archive that cannot followed by "!?"; nothing when it
# holds none.
macho_in_archive() {
  local archive=$1 depth=${2:-1} dir file kind inner found=""
  dir=$(mktemp -d "${TMPDIR:-/tmp}/package-macos-archive.XXXXXX")
  if ! unpack "$archive" "$(file_kind "$archive")" "$dir"; then
    rm -rf "$dir"
    echo "?"
    return
  fi
  while IFS= read -r -d '' file; do
    kind=$(file_kind "$file")
    case $kind in
      macho) found=${file#"$dir"/} ;;
      zip | tar | gzip)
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
# refuse: a nested bundle (.app, .framework, .bundle, .xpc, .plugin, .appex:
# sealed as a bundle, never file by file), debug symbols (a .dSYM folder), a
# symbolic link that is absolute or leads out of the bundle, or Mach-O code
# inside an archive: zip or jar, tar, gzip'd tar or file (which codesign never
# reaches, and the notary service rejects unsigned).
check_tool_folder() {
  local name=$1 dir=$2 place=$3 path target inner kind
  path=$(find -H "$dir" -type d \( -name '*.app' -o -name '*.framework' -o -name '*.bundle' -o -name '*.xpc' \
    -o -name '*.plugin' -o -name '*.appex' -o -name '*.dSYM' \) -print | LC_ALL=C sort | sed -n 1p)
  case $path in
    "") ;;
    *.dSYM) refuse "$name holds debug symbols, which a release does not carry: $path" ;;
    *) refuse "$name holds a nested bundle, which signing file by file cannot seal: $path" ;;
  esac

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
    kind=$(file_kind "$path")
    case $kind in zip | tar | gzip) ;; *) continue ;; esac
    [ "$kind" != zip ] || command -v unzip >/dev/null 2>&1 ||
      refuse "unzip is missing, and $name holds a zip archive: $path"
    inner=$(macho_in_archive "$path")
    case $inner in
      "") ;;
      "?") refuse "$name holds an archive that cannot be unpacked, so its code cannot be checked: $path" ;;
      *"!?") refuse "$name holds an archive that cannot be unpacked, so its code cannot be checked: $path (${inner%!?})" ;;
      *) refuse "$name holds Mach-O code inside an archive, which signing cannot reach: $path ($inner)" ;;
    esac
  done < <(find -H "$dir" -type f -print0)
}
