#!/usr/bin/env bash
# Installs what is missing, builds what the stages need, and runs the tests headless: every stage, or only
# those named. Each stage builds what it needs, so one can run alone.
# Usage: test.sh [STAGE…]   (default: every stage, in the order of the list)
#        test.sh --list     (the stages, each with what it tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# name, then the line that names the stage at its end, then what it tests.
stages=(
  "builds|builds|build-test and build-asan (warnings as errors), the Windows zip, and beside them the web page, sysroots and Debian 13 root of the later stages chosen"
  "build-test|tests in build-test|ctest in build-test: unit, seam and system tests on both SDL libraries, memcheck, the package, Tiled"
  "build-asan|tests in build-asan|ctest in build-asan: the same tests under ASan and UBSan, but memcheck"
  "debian13|Debian 13|a fresh Debian 13 root: scripts/run.sh's window, the build and its ctest on sdl12-compat (tests/debian13)"
  "windows|Windows tests|the Windows zip under Wine in Xvfb (tests/windows)"
  "web|web page tests|the web page built, then tested in Chromium, Firefox ESR and WebKitGTK (tests/web)"
  "cpus|other CPUs|arm64, armhf and s390x under qemu-user, and the arm64 and armhf packages (ports/other-cpus/test.sh)"
  "fuzzing|fuzzing|the libFuzzer targets, a minute each (scripts/fuzz.sh 60)"
  "lint|lint|clang-format, clang-tidy and cppcheck over every C++ source (scripts/lint.sh), beside the fuzzers when both run"
)
stage_field() {  # stage field-number
  local entry
  for entry in "${stages[@]}"; do
    [ "${entry%%|*}" != "$1" ] || { cut -d'|' -f"$2" <<<"$entry"; return 0; }
  done
  return 1
}

if [ "${1:-}" = "--list" ]; then
  for entry in "${stages[@]}"; do
    IFS='|' read -r name _ what <<<"$entry"
    printf '%-11s %s\n' "$name" "$what"
  done
  exit 0
fi
for name in "$@"; do
  stage_field "$name" 1 >/dev/null || {
    echo "test.sh: no stage $name; the stages are: $(printf '%s\n' "${stages[@]}" | cut -d'|' -f1 | xargs)" >&2
    exit 2
  }
done
selected=("$@")
chosen() {  # stage: named on the command line, or no stage named at all
  [ ${#selected[@]} -gt 0 ] || return 0
  local name
  for name in "${selected[@]}"; do [ "$name" != "$1" ] || return 0; done
  return 1
}

# Each stage says when it ended, counted from the start, so a slow run shows where its time went.
elapsed() { echo "-- $(stage_field "$1" 2) done at $SECONDS s"; }

# The packages of the chosen stages: the ports' own lists only where their stage runs.
lists=(packages-run.txt packages-test.txt)
if chosen builds || chosen windows; then lists+=(ports/windows/packages.txt); fi
if chosen web; then lists+=(ports/web/packages.txt); fi
if chosen cpus; then lists+=(ports/other-cpus/packages.txt); fi
"$root/scripts/setup.sh" "${lists[@]}"

# The builds, each made at most once a run; a failed build ends the run, as every later stage needs it.
built=()
build() {  # build-test | build-asan | windows
  case " ${built[*]} " in *" $1 "*) return 0 ;; esac
  case "$1" in
    build-test) "$root/scripts/build.sh" build-test -DQ47_WERROR=ON || return 1 ;;
    build-asan) "$root/scripts/build.sh" build-asan -DQ47_WERROR=ON -DQ47_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
                  -DQ47_BENCHMARKS=OFF || return 1 ;;
    # Cross-built; the library stack comes from its cache when it is there.
    windows) "$root/ports/windows/build.sh" || return 1 ;;
  esac
  built+=("$1")
}

# Logs of the work that runs beside other work, shown when that work has ended.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The web page: built to WebAssembly, the library stack from its cache when it is there. A failed build
# does not end the run: the web stage says that its tests did not run.
web_build=untried  # untried | built | failed
web_modules() {  # npm ci, which empties node_modules and fills it again, only when the lock files changed
  local modules="$root/tests/web/node_modules" sum
  sum=$(cat "$root/tests/web/package-lock.json" "$root/tests/web/package.json" | sha256sum | cut -c1-64)
  [ "$(cat "$modules/.q47-installed" 2>/dev/null)" != "$sum" ] || return 0
  (cd "$root/tests/web" && npm ci --silent --no-audit --no-fund) && echo "$sum" >"$modules/.q47-installed"
}
build_web() {
  [ "$web_build" = untried ] || return 0
  if "$root/ports/web/build.sh"; then web_build=built; else web_build=failed; fi
}

# What the later stages make or fetch that needs none of the builds spends minutes on one core or on the
# network: the web page (its library stack's configure checks run one at a time) with its tests' Node.js
# and modules, the other CPUs' sysroots and the Debian 13 root. With the builds stage chosen, all of it is
# made there, beside the builds, each into a log of its own shown once the builds have ended, so that no
# core waits. The later stages find it made, and try a sysroot or the root again where it failed. Nothing
# that animates a window or a page runs in that stage, so nothing is drawn more slowly for it.
beside_builds=()
made_beside() {  # name command…: started in the background
  local name=$1
  shift
  "$@" >"$logs/made-$name" 2>&1 &
  beside_builds+=("$name $!")
}
web_beside() {  # its status is the build's
  build_web
  { node_bin=$("$root/scripts/web_node.sh") && PATH="${node_bin:+$node_bin:}$PATH" web_modules; } || true
  [ "$web_build" = built ]
}
sysroots_beside() {
  local arch
  for arch in $(. "$root/ports/other-cpus/architecture.sh" && architectures); do
    "$root/ports/other-cpus/sysroot.sh" "$arch" >/dev/null || true
  done
}
start_beside_builds() {
  if chosen web; then made_beside web web_beside; fi
  if chosen cpus; then made_beside sysroots sysroots_beside; fi
  if chosen debian13; then made_beside debian13-root timeout -k 30 2400 "$root/tests/debian13/stage.sh" --root; fi
}
end_beside_builds() {
  local entry name pid status
  for entry in "${beside_builds[@]}"; do
    read -r name pid <<<"$entry"
    status=0
    wait "$pid" || status=$?
    cat "$logs/made-$name"
    if [ "$name" = web ]; then
      if [ $status -eq 0 ]; then web_build=built; else web_build=failed; fi
    fi
  done
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0

if chosen builds; then
  start_beside_builds
  builds_status=0
  for folder in build-test build-asan windows; do build "$folder" || { builds_status=1; break; }; done
  end_beside_builds
  [ $builds_status -eq 0 ] || exit 1
  elapsed builds
fi

# Debian 12's sdl12-compat is an older release of the library that Debian 13 ships as its only SDL 1.2:
# with both stages chosen, the system tests on sdl12-compat run once, in the Debian 13 stage.
for folder in build-test build-asan; do
  chosen "$folder" || continue
  build "$folder"
  echo "== tests in $folder"
  leave_out=()
  if [ "$folder" = build-test ] && chosen debian13; then
    echo "(system tests on sdl12-compat: in the Debian 13 stage, on its sdl12-compat)"
    leave_out=(-E '^system\.compat\.')
  fi
  (cd "$root/$folder" && ctest --output-on-failure -j2 --timeout 1200 "${leave_out[@]}") || status=1
  elapsed "$folder"
done

# The current Debian in a root of its own, cached (tests/debian13/stage.sh); bounded in time like the
# other stages that drive whole systems.
debian13_stage() {
  echo "== a fresh Debian 13"
  timeout -k 30 2400 "$root/tests/debian13/stage.sh" || return 1
}

# The Windows build under Wine in Xvfb, against build-test's tools; a missing Wine fails here. The test
# programs that drive Wine and the browsers are bounded in time: a hang there fails its stage, not the run.
windows_stage() {
  echo "== Windows tests under Wine"
  (cd "$root/tests/windows" && Q47_BUILD_DIR="$root/build-test" Q47_SOURCE_DIR="$root" \
    Q47_WINDOWS_BUILD_DIR="$root/build-windows" timeout -k 30 1200 /usr/bin/python3 -m unittest -v test_wine) || return 1
}

# The other CPUs' stage keeps about one core and a third busy; the Wine stage mostly waits (a third of a
# core), and the Debian 13 stage's longest test holds about one core for most of its time. With the other
# CPUs' stage chosen, those two run beside it (below), each into a log of its own, shown with its own end
# line once the other CPUs' stage has ended; alone, they run here.
beside_cpus=()
for stage in debian13 windows; do
  chosen "$stage" || continue
  if chosen cpus; then
    beside_cpus+=("$stage")
  else
    if [ "$stage" = windows ]; then build build-test; build windows; fi
    "${stage}_stage" || status=1
    elapsed "$stage"
  fi
done

# The web page: built to WebAssembly (the library stack from its cache when it is there), then opened in
# Debian's Chromium and Firefox ESR headless and in WebKitGTK in an Xvfb of the tests' own, against
# build-test's tools; a missing browser or driver fails here. The tests run only on the page this run
# built: after a failed build, build-web may hold an older one. Two test files run at a time: much of a
# browser test is waiting on the page.
if chosen web; then
  build build-test
  echo "== web page tests in Chromium, Firefox ESR and WebKitGTK"
  build_web
  if [ "$web_build" = failed ]; then
    echo "web page tests not run: ports/web/build.sh failed, and build-web may hold an older page"
    status=1
  elif ! node_bin=$("$root/scripts/web_node.sh"); then
    echo "web page tests not run: no Node.js 20 or later with npm (scripts/web_node.sh)"
    status=1
  elif ! web_modules; then
    echo "web page tests not run: npm ci failed in tests/web"
    status=1
  else
    (cd "$root/tests/web" && PATH="${node_bin:+$node_bin:}$PATH" Q47_BUILD_DIR="$root/build-test" Q47_SOURCE_DIR="$root" \
      Q47_WEB_BUILD_DIR="$root/build-web" timeout -k 30 1500 node --test --test-concurrency=2) || status=1
  fi
  elapsed web
fi

# The builds for arm64, 32-bit armhf and big-endian s390x under qemu-user, and the arm64 and armhf Debian
# packages (docs/CPUS.md), against build-test's tools.
if chosen cpus; then
  build build-test
  case " ${beside_cpus[*]} " in *" windows "*) build windows ;; esac
  pids=()
  for stage in "${beside_cpus[@]}"; do
    { stage_status=0; "${stage}_stage" || stage_status=1; elapsed "$stage"; exit $stage_status; } >"$logs/$stage" 2>&1 &
    pids+=($!)
  done
  timeout -k 30 2400 "$root/ports/other-cpus/test.sh" || status=1
  elapsed cpus
  for i in "${!beside_cpus[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$logs/${beside_cpus[$i]}"
  done
fi

# The renderer and the text readers under libFuzzer, about a minute each; a finding fails the run. The
# three run two at a time, so one core would wait for the last minute: lint runs beside them, at a lower
# priority, so that the fuzzers keep their cores while they have them.
lint_beside=
if chosen fuzzing && chosen lint; then
  nice -n 10 "$root/scripts/lint.sh" >"$logs/lint" 2>&1 &
  lint_beside=$!
fi
if chosen fuzzing; then
  "$root/scripts/fuzz.sh" 60 || status=1
  elapsed fuzzing
fi

# Layout, clang-tidy and cppcheck over every C++ source: any finding fails the run.
if chosen lint; then
  echo "== lint"
  if [ -n "$lint_beside" ]; then
    wait "$lint_beside" || status=1
    cat "$logs/lint"
  else
    "$root/scripts/lint.sh" || status=1
  fi
  elapsed lint
fi
exit $status
