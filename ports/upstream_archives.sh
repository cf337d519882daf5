# shellcheck shell=bash
# Sourced by ports/library_sources.sh (so by the Windows and web builds): the four upstream archives that
# Debian's archive does not serve, taken from shared/sources when that folder is at hand, else fetched
# from their upstream release addresses into a cache and checked there.

# Each upstream release file: its name, its SHA-256 and its address. The sums are those of the .orig
# tarballs of Debian 12's source packages sdl12-compat 1.2.60-1, sdl-image1.2 1.2.12-13, sdl-ttf2.0
# 2.0.11-6 and sdl-net1.2 1.2.8-6, which are these files as published. (The archives of shared/sources are
# other files: git archives of the same release tags, with sums of their own in each port's libraries.sh.)
upstream_releases="\
sdl12-compat-1.2.60.tar.gz 029fa24fe9e0d6a15b94f4737a2d3ed3144c5ef920eb82b4c6b30248eb94518b https://github.com/libsdl-org/sdl12-compat/archive/refs/tags/release-1.2.60.tar.gz
SDL_image-1.2.12.tar.gz 0b90722984561004de84847744d566809dbb9daf732a9e503b91a1b5a84e5699 https://www.libsdl.org/projects/SDL_image/release/SDL_image-1.2.12.tar.gz
SDL_ttf-2.0.11.tar.gz 724cd895ecf4da319a3ef164892b72078bd92632a5d812111261cde248ebcdb7 https://www.libsdl.org/projects/SDL_ttf/release/SDL_ttf-2.0.11.tar.gz
SDL_net-1.2.8.tar.gz 5f4a7a8bb884f793c278ac3f3713be41980c5eedccecff0260411347714facb4 https://www.libsdl.org/projects/SDL_net/release/SDL_net-1.2.8.tar.gz"
# Where fetched archives are kept, for both ports.
upstream_cache=${Q47_UPSTREAM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q47-upstream}

# The "SUM  NAME" lines of the archives a build takes, given those of shared/sources: the same lines
# when that folder is at hand (so a stack built from it keeps its cache key), else the release files'.
archives_in_use() {  # satellites-folder shared-sums
  if [ -d "$1" ]; then
    printf '%s\n' "$2"
    return 0
  fi
  local sum name release_sum
  while read -r sum name; do
    release_sum=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$upstream_releases")
    [ -n "$release_sum" ] || { echo "No upstream address for $name" >&2; return 1; }
    printf '%s  %s\n' "$release_sum" "$name"
  done <<<"$2"
}

# Checks the archives of shared/sources, or fetches the release files into $upstream_cache, each checked
# against its sum; prints the folder that then holds them. Every failure is one line on standard error.
# Q47_UPSTREAM_URL=BASE fetches BASE/NAME instead of each upstream address (a local server, a mirror).
provide_archives() {  # satellites-folder shared-sums
  local folder=$1 sum name url got error
  if [ -d "$folder" ]; then
    while read -r sum name; do
      [ -f "$folder/$name" ] || { echo "$name is missing from $folder" >&2; return 1; }
      got=$(sha256sum <"$folder/$name" | cut -c1-64)
      [ "$got" = "$sum" ] || { echo "$folder/$name has SHA-256 $got, not $sum: refused" >&2; return 1; }
    done <<<"$2"
    echo "$folder"
    return 0
  fi
  mkdir -p "$upstream_cache"
  while read -r sum name; do
    [ -n "$name" ] || continue
    if [ -f "$upstream_cache/$name" ] && [ "$(sha256sum <"$upstream_cache/$name" | cut -c1-64)" = "$sum" ]; then
      continue
    fi
    url=$(awk -v n="$name" '$1 == n { print $3 }' <<<"$upstream_releases")
    [ -z "${Q47_UPSTREAM_URL:-}" ] || url="${Q47_UPSTREAM_URL%/}/$name"
    rm -f "$upstream_cache/$name.partial"
    if ! error=$(curl -fsSL --retry 2 -o "$upstream_cache/$name.partial" "$url" 2>&1); then
      rm -f "$upstream_cache/$name.partial"
      echo "Could not fetch $name from $url: $(tail -n 1 <<<"$error")" >&2
      return 1
    fi
    got=$(sha256sum <"$upstream_cache/$name.partial" | cut -c1-64)
    if [ "$got" != "$sum" ]; then
      rm -f "$upstream_cache/$name.partial"
      echo "$name from $url has SHA-256 $got, not $sum: refused" >&2
      return 1
    fi
    mv "$upstream_cache/$name.partial" "$upstream_cache/$name"
  done < <(archives_in_use "$folder" "$2")
  echo "$upstream_cache"
}
