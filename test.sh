#!/usr/bin/env bash
# Builds and runs every test: natively with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan), then the Windows cross build under Wine (build/win) with the two GUI tests
# under Xvfb (screenshots in build/win/gui-smoke/ and build/win/gui-chat/), then each libFuzzer
# target of the clang tree (build/fuzz) for a short fixed number of runs. Also builds the native
# Release tree with the benchmarks (build/release, shared with run.sh) without running them.
# Installs missing Debian packages first when run as root. Exits non-zero on any failure.
#
# The Windows, Release and fuzz trees build in the background while the native tests build and run;
# their build logs are shown when they are needed (build/win/build.log, build/release/build.log,
# build/fuzz/build.log).
set -uo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

cmake/ensure-packages.sh cmake ninja-build g++ nlohmann-json3-dev libgtest-dev libbenchmark-dev \
  libcurl4-openssl-dev libsodium-dev g++-mingw-w64-x86-64 wine wine64 fonts-wine \
  fonts-liberation fonts-dejavu-core xvfb xdotool imagemagick libcpp-httplib-dev python3 \
  clang libclang-rt-14-dev || exit 1

failures=()
summaries=()

# build DIR CMAKE-ARGS…: configures (cmake's output only shown on failure) and builds a tree.
build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  # Ninja for new trees: unlike Makefiles it compiles a target's sources while the libraries it
  # links are still being built. An existing tree keeps the generator it was made with.
  [ -f "$dir/CMakeCache.txt" ] || set -- -G Ninja "$@"
  cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
  cmake --build "$dir" -j"$jobs"
}

# start_build NAME DIR CMAKE-ARGS…: builds a tree in the background into DIR/build.log.
# Sets build_pid.
start_build() {
  local name=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  echo "==> $name: building in the background (log: $dir/build.log)"
  build "$dir" "$@" >"$dir/build.log" 2>&1 &
  build_pid=$!
}

# finish_build NAME DIR PID: waits for a background build and shows its log.
finish_build() {
  local name=$1 dir=$2 pid=$3 t0=$SECONDS status
  wait "$pid"
  status=$?
  echo "==> $name (waited $((SECONDS - t0)) s)"
  cat "$dir/build.log"
  if [ $status -ne 0 ]; then
    echo "==> $name: FAILED"
    failures+=("$name")
    return 1
  fi
}

# step NAME COMMAND…: runs a step in the foreground, reports its time, records a failure.
step() {
  local name=$1 t0=$SECONDS
  shift
  echo "==> $name"
  if ! "$@"; then
    echo "==> $name: FAILED ($((SECONDS - t0)) s)"
    failures+=("$name")
    return 1
  fi
  echo "==> $name: done ($((SECONDS - t0)) s)"
}

# stop_wine_server: ends the Wine server of the tests' prefix (if any) and waits until it is gone.
stop_wine_server() {
  local prefix="$PWD/build/win/wine-prefix"
  [ -d "$prefix" ] || return 0
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
  return 0
}

# run_ctest DIR LABEL [again]: runs a tree's tests in parallel and keeps ctest's closing summary.
# With "again", tests that failed are run once more, one at a time, and the step passes only if
# every one of them passes then; the summary names them. This is for the Windows tree: under load
# Wine now and then fails to start a program (the test ends in a fraction of a second with a
# failure status and no output at all). A test that really fails fails both times.
run_ctest() {
  local dir=$1 label=$2 again=${3:-} status failed
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --no-tests=error 2>&1 | tee "$dir/ctest.log"
  status=${PIPESTATUS[0]}
  summaries+=("$label: $(grep -E 'tests passed|No tests were found' "$dir/ctest.log" | tail -n1)")
  if [ "$status" -ne 0 ] && [ "$again" = again ] && grep -q 'tests failed out of' "$dir/ctest.log"; then
    failed=$(sed -n '/The following tests FAILED:/,$p' "$dir/ctest.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
      sed -E 's/^[[:space:]]+[0-9]+ - ([^ ]+).*/\1/' | tr '\n' ' ')
    echo "==> running the failed tests once more, one at a time: $failed"
    ctest --test-dir "$dir" --rerun-failed -j1 --output-on-failure 2>&1 | tee "$dir/ctest-again.log"
    status=${PIPESTATUS[0]}
    summaries+=("$label, failed tests run once more: $(grep -E 'tests passed' "$dir/ctest-again.log" |
      tail -n1) ($failed)")
  fi
  return "$status"
}

# The fuzz targets (clang, libFuzzer with ASan and UBSan; optimised, assertions on). Sets fuzz_pid.
start_fuzz_build() {
  start_build "fuzz targets build (clang, libFuzzer, -Werror)" build/fuzz -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_FUZZ=ON -DVQ_WERROR=ON
  fuzz_pid=$build_pid
}

# Windows: Debug without debug information (-O0 only): the objects and the test program are a
# tenth of the size, which links faster and starts faster under Wine. Crashes under Wine still
# report the faulting address.
start_build "Windows build (MinGW-w64, -Werror)" build/win \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 -DVQ_WERROR=ON
win_pid=$build_pid

if step "native build (Debug, ASan+UBSan, -Werror)" \
    build build/asan -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON -DVQ_WERROR=ON; then
  # Same configuration as run.sh, so the two never fight over the tree's settings.
  start_build "native Release build with benchmarks" build/release \
    -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
  release_pid=$build_pid
  start_fuzz_build
  step "native tests" run_ctest build/asan native
else
  start_build "native Release build with benchmarks" build/release \
    -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
  release_pid=$build_pid
  start_fuzz_build
fi

if finish_build "Windows build (MinGW-w64, -Werror)" build/win "$win_pid"; then
  step "Windows tests under Wine" run_ctest build/win "Windows (Wine)" again
  # The windowed tests each start a fresh Wine server under their own Xvfb display: the one the
  # tests above left running (it lingers for a minute) has no display and would refuse windows.
  step "fresh Wine server for the windowed tests" stop_wine_server
  # The windowed viewer under Xvfb: screenshots are kept in build/win/gui-smoke/.
  step "GUI smoke test under Xvfb" xvfb-run -a -s "-screen 0 1600x1000x24" python3 tests/gui_smoke.py \
    cmake/wine-run.sh build/win/wine-prefix build/win/velloquin.exe build/win/gui-smoke
  # Menu commands, the assistant against a local test server, the settings dialog:
  # screenshots in build/win/gui-chat/.
  step "fresh Wine server for the windowed tests" stop_wine_server
  step "GUI chat and settings test under Xvfb" xvfb-run -a -s "-screen 0 1600x1000x24" python3 tests/gui_chat.py \
    cmake/wine-run.sh build/win/wine-prefix build/win/velloquin.exe build/win/gui_probe.exe build/win/gui-chat
fi

finish_build "native Release build with benchmarks" build/release "$release_pid"

# Each fuzz target for a fixed number of runs, seeded from fuzz/seeds/ and tests/data/ only (the
# long runs of fuzz/run.sh -c add the shared designs); a crash, leak or time-out fails the step
# and keeps the input in build/fuzz/fuzz-artifacts/.
if finish_build "fuzz targets build (clang, libFuzzer, -Werror)" build/fuzz "$fuzz_pid"; then
  step "fuzz targets (5000 runs each)" fuzz/run.sh build/fuzz all -- -runs=5000
fi

echo
echo "==> Summary ($SECONDS s)"
for s in "${summaries[@]}"; do echo "  $s"; done
if [ ${#failures[@]} -gt 0 ]; then
  for f in "${failures[@]}"; do echo "  FAILED: $f"; done
  exit 1
fi
echo "  all builds and tests passed"
