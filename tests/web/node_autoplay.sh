#!/bin/sh
# The bot's run in the browser build under node against the native build's, same seed and plan:
# the summary's outcome, scenes, consent, ads, events and bases must be the same lines.
# usage: node_autoplay.sh NATIVE_EXE SITE_DIR ASSETS [--with-config] [autoplay options...]
#   --with-config: both runs fetch the remote configuration from `gigastomp config-server` (the
#   sample sheet) on loopback, node's through its fetch
set -eu
exe="$1"; site="$2"; assets="$3"; shift 3
work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
if [ "${1:-}" = "--with-config" ]; then
  shift
  GIGASTOMP_CONFIG_PASSWORD="test-$$"
  export GIGASTOMP_CONFIG_PASSWORD
  root="$(cd "$(dirname "$0")/../.." && pwd)"
  : >"$work/server.out"
  "$exe" config-server --sheet "$root/assets/config/gigastomp" --port 0 --data-dir "$work/server" >"$work/server.out" 2>&1 &
  server=$!
  url=""
  for _ in $(seq 1 100); do
    url="$(sed -n 's#^config-server: listening on \(http://[^ ]*\)/$#\1#p' "$work/server.out")"
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || { echo "the configuration service did not start:"; cat "$work/server.out"; exit 1; }
  set -- "$@" --config-url "$url/exec"
fi
"$exe" autoplay --data-dir "$work/native" --assets "$assets" "$@" >"$work/native.out" 2>&1 || {
  echo "the native run failed:"; tail -n 20 "$work/native.out"; exit 1; }
node "$site/gigastomp.js" autoplay "$@" >"$work/web.out" 2>&1 || {
  echo "the run under node failed:"; tail -n 20 "$work/web.out"; exit 1; }
pick() {
  sed -n '/^summary$/,$p' "$1" | grep -E '^  (outcome|scenes|consent|ads shown|events sent|base [0-9]|deaths):'
  grep -E 'DataConnector|remote configuration' "$1" | sed 's/^\[ *[0-9.]*\] //' || true
}
pick "$work/native.out" >"$work/native.sum"
pick "$work/web.out" >"$work/web.sum"
if [ ! -s "$work/native.sum" ] || ! diff -u "$work/native.sum" "$work/web.sum"; then
  echo "the summaries differ (native, then node)"; exit 1
fi
cat "$work/web.sum"
# Everything but wall-clock lines, for the record: the game logs line by line.
strip() { grep -vE 'wall time|^\[.*\] Window|took [0-9.]+ ?ms' "$1" | sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+//g' -e 's;[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9:]+;;g'; }
strip "$work/web.out" >"$work/web.out.stripped"
if strip "$work/native.out" | diff - "$work/web.out.stripped" >"$work/log.diff"; then
  echo "the logs are the same, wall-clock lines aside"
else
  echo "the logs differ in $(grep -c '^[<>]' "$work/log.diff") line(s):"; head -n 20 "$work/log.diff"
fi
