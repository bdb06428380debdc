#!/usr/bin/env bash
# run.sh ARGS… : builds the native Release program into build/release when it is missing or
# stale, then runs it with ARGS. Installs missing Debian packages first when run as root.
# Only the program writes to standard output; building is quiet (its log goes to standard
# error when it fails).
set -uo pipefail
cd "$(dirname "$0")"
build=build/release

cmake/ensure-packages.sh cmake ninja-build g++ nlohmann-json3-dev libgtest-dev libbenchmark-dev \
  libcurl4-openssl-dev libsodium-dev || exit 1

mkdir -p "$build"
log="$build/run-build.log"
# Same configuration as test.sh's Release tree.
if [ ! -f "$build/CMakeCache.txt" ]; then
  if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: configuring the build failed" >&2
    exit 1
  fi
fi

target=()
[ -f src/main.cpp ] && target=(--target velloquin)
if ! cmake --build "$build" -j"$(nproc)" "${target[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

if [ ! -f src/main.cpp ] || [ ! -x "$build/velloquin" ]; then
  echo "velloquin is not built yet: the command line arrives in a later step (the core library built fine)" >&2
  exit 1
fi
exec "$build/velloquin" "$@"
