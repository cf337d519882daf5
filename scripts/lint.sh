#!/usr/bin/env bash
# The code's own guard rails: layout (clang-format), clang-tidy and cppcheck over every C++ source, each
# with zero findings. Configures (never builds) build-lint with clang++ for the compile commands.
# Usage: lint.sh [--fix-format]   (--fix-format rewrites the files instead of failing on layout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder="$root/build-lint"
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
cd "$root"

# One clang-format and clang-tidy on every release (Debian 12 and 13 both have 19), so that no release
# changes the layout or the findings. Without them lint fails here, in one line: it never passes silently.
clang_version=19
for tool in clang-format-$clang_version clang-tidy-$clang_version cppcheck clang++; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/setup.sh packages-test.txt)"; exit 1; }
done

# The C++ files of the checkout, or of the folder when it is no git checkout (an unpacked archive).
cxx_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local names=()
    for pattern in "$@"; do names+=(-o -name "$pattern"); done
    find bench fuzz src tests tools -type f \( "${names[@]:1}" \)
  fi
}
mapfile -t sources < <(cxx_files '*.cpp' '*.h')
status=0

# Layout: every file as clang-format would write it.
if [ "${1:-}" = "--fix-format" ]; then
  "clang-format-$clang_version" -i "${sources[@]}"
else
  "clang-format-$clang_version" --dry-run --Werror "${sources[@]}" || { echo "lint: layout differs (scripts/lint.sh --fix-format)"; status=1; }
fi

# The compile commands of the program, its tests, tools and benchmarks, and of the fuzz targets.
if [ ! -f "$folder/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$folder" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
  cmake -S "$root/fuzz" -B "$folder/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >>"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
fi
cmake "$folder" >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }  # picks up added sources
# One database for both projects; the fuzz build's sanitizer flags mean nothing to the analysers.
mkdir -p "$folder/merged"
/usr/bin/python3 - "$folder" <<'PY'
import json, sys
folder = sys.argv[1]
merged = {}
for part in ("fuzz/compile_commands.json", "compile_commands.json"):
    with open(f"{folder}/{part}") as f:
        for entry in json.load(f):
            entry["command"] = " ".join(w for w in entry["command"].split() if not w.startswith("-fsanitize"))
            merged[entry["file"]] = entry
with open(f"{folder}/merged/compile_commands.json", "w") as f:
    json.dump(list(merged.values()), f, indent=1)
PY

# clang-tidy: the checks and their reasons are in .clang-tidy; headers are checked through the sources. A
# unit found clean before, unchanged with all it includes, is not checked again (clang_tidy_cached.py).
tidy_log="$folder/clang-tidy.log"
mapfile -t units < <(cxx_files '*.cpp')
if ! /usr/bin/python3 "$root/scripts/clang_tidy_cached.py" "clang-tidy-$clang_version" "$folder/merged" "$root" "${units[@]}" \
    >"$tidy_log" 2>&1; then
  grep -v 'warnings generated\|Suppressed .* warnings\|Use -header-filter\|Use -system-headers' "$tidy_log"
  echo "lint: clang-tidy findings (above)"
  status=1
fi

# cppcheck: the suppressions and their reasons are in cppcheck-suppressions.txt. From 2.11 on, cppcheck
# follows only so many branches of a function unless told to check exhaustively, and says so in a line that
# fails the run; this code is small enough to have every branch followed (2.10 has no check level at all).
check_level=()
cppcheck_help=$(cppcheck --help 2>&1 || true)
if [[ $cppcheck_help == *--check-level=* ]]; then check_level=(--check-level=exhaustive); fi
if ! cppcheck --project="$folder/merged/compile_commands.json" -j "$jobs" --quiet --error-exitcode=1 \
    --enable=warning,style,performance,portability "${check_level[@]}" --inline-suppr --std=c++17 \
    --library=googletest --library=sdl --suppressions-list="$root/cppcheck-suppressions.txt" \
    --template='{file}:{line}: {severity} ({id}): {message}' 2>"$folder/cppcheck.log"; then
  cat "$folder/cppcheck.log"
  echo "lint: cppcheck findings (above)"
  status=1
fi
exit $status
