#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix; used as CMAKE_CROSSCOMPILING_EMULATOR.
#
#   wine-run.sh PREFIX                 create PREFIX if needed and start its wineserver
#   wine-run.sh PREFIX PROGRAM ARGS…   the same, then exec `wine PROGRAM ARGS…`
#
# The program's standard streams and exit code are Wine's, which are the program's.
#
# Why the ceremony: a Wine program that finds no wineserver starts one, and the wineserver starts
# helper processes (services.exe, winedevice.exe, …). They all inherit the caller's standard output,
# so ctest, which waits for its pipe to close, waits 2-3 s for them after every test, or hangs.
# Here the server (kept alive for 60 s after its last client) and the helpers are started with
# /dev/null as their streams, and only then is the program run with the caller's streams.
# The prefix is created once, under a lock, because ctest starts many of these at a time.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PREFIX [PROGRAM ARGS...]" >&2
  exit 2
fi

prefix_arg=$1
shift
# The folder must exist before the wineserver starts, or the server fails and wine starts its
# own (which Debian's wrapper makes exit as soon as its last client does).
mkdir -p "$prefix_arg"
WINEPREFIX="$(cd "$prefix_arg" && pwd)"
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"

# Serialise setup with other runners. Every child started while fd 9 is open gets `9>&-`: a
# wineserver that inherited the lock's file would hold the lock for its whole life.
exec 9>"$WINEPREFIX.lock"
flock 9

quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

# Exit status 0: a new server was started (it forks into the background); 2: one is running.
quiet wineserver -p60
server_status=$?

# Bump when the settings below change: existing prefixes then get them on their next run.
settings_version=2
if [ "$(cat "$WINEPREFIX/.vq-ready" 2>/dev/null)" != "$settings_version" ]; then
  if [ ! -f "$WINEPREFIX/.vq-booted" ]; then
    # mscoree/mshtml off: no attempt to install Mono or Gecko, which are not available offline.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" quiet wineboot --init; then
      echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.vq-booted"
  fi
  # A new prefix has no fonts: add Wine's own and map the usual Windows names to
  # Liberation/DejaVu fonts (which Wine finds through fontconfig).
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp -f /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null
  # No debugger on a crash: with winedbg attached the crashed program's exit code is sometimes
  # 0, which would let a crashing test pass. Without one the exit code is the exception's
  # (0xC0000005 reaches Linux as 5) and Wine still prints where the fault happened.
  cat >"$WINEPREFIX/drive_c/vq-settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Segoe UI"="DejaVu Sans"
"Consolas"="DejaVu Sans Mono"
"Courier New"="Liberation Mono"
"Times New Roman"="Liberation Serif"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
REG
  if ! quiet wine regedit /S 'C:\vq-settings.reg'; then
    echo "wine-run.sh: could not apply the settings of the Wine prefix $WINEPREFIX" >&2
    exit 1
  fi
  echo "$settings_version" >"$WINEPREFIX/.vq-ready"
elif [ "$server_status" -eq 0 ]; then
  # A fresh server: start its helpers now, away from the caller's pipes.
  quiet wine cmd /c exit
fi

flock -u 9
exec 9>&-

if [ $# -eq 0 ]; then
  exit 0
fi
exec wine "$@"
