#!/bin/sh
# The bot's run in the browser build under node against the native build's, same seed and plan:
# the summary's outcome, scenes, consent, ads, events and bases must be the same lines.
# usage: node_autoplay.sh NATIVE_EXE SITE_DIR ASSETS [autoplay options...]
set -eu
exe="$1"; site="$2"; assets="$3"; shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$exe" autoplay --data-dir "$work/native" --assets "$assets" "$@" >"$work/native.out" 2>&1 || {
  echo "the native run failed:"; tail -n 20 "$work/native.out"; exit 1; }
node "$site/gigastomp.js" autoplay "$@" >"$work/web.out" 2>&1 || {
  echo "the run under node failed:"; tail -n 20 "$work/web.out"; exit 1; }
pick() { sed -n '/^summary$/,$p' "$1" | grep -E '^  (outcome|scenes|consent|ads shown|events sent|base [0-9]|deaths):'; }
pick "$work/native.out" >"$work/native.sum"
pick "$work/web.out" >"$work/web.sum"
if [ ! -s "$work/native.sum" ] || ! diff -u "$work/native.sum" "$work/web.sum"; then
  echo "the summaries differ (native, then node)"; exit 1
fi
cat "$work/web.sum"
# Everything but wall-clock lines, for the record: the game logs line by line.
strip() { grep -vE 'wall time|^\[.*\] Window|took [0-9.]+ ?ms' "$1" | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+//g'; }
strip "$work/web.out" >"$work/web.out.stripped"
if strip "$work/native.out" | diff - "$work/web.out.stripped" >"$work/log.diff"; then
  echo "the logs are the same, wall-clock lines aside"
else
  echo "the logs differ in $(grep -c '^[<>]' "$work/log.diff") line(s):"; head -n 20 "$work/log.diff"
fi
