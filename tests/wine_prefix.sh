#!/bin/sh
# Prepares a Wine prefix for a test run and keeps one server on it until the
# run ends:
#   wine_prefix.sh start WINE PREFIX [win98]
#   wine_prefix.sh stop WINE PREFIX
# WINE is the wine64 loader; its server lies beside it.
# Left to itself, wineserver quits a few seconds after its last client, and a
# program started while it quits can hang or fail before it runs; one
# persistent server for the run avoids that race. Should the stop step never
# run, the server still quits after five idle minutes.
set -eu
action=$1
wine=$2
server=$(dirname "$wine")/wineserver64
export WINEPREFIX="$3" WINEDEBUG=-all

case "$action" in
  start)
    if [ "${4:-}" = win98 ]; then
      # Reports the Windows 95 family, for the paths that refuse to run there.
      "$wine" reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
    else
      "$wine" cmd /c exit 0
    fi
    "$server" -k 2>/dev/null || true
    "$server" -w
    # The server and the services that the first program starts on it outlive
    # this script: they get streams of their own, or the test that runs this
    # script would not end before they do.
    "$server" -p300 </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop WINE PREFIX [win98]" >&2
    exit 2
    ;;
esac
