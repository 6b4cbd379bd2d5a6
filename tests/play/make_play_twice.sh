#!/usr/bin/env bash
# What `make play` shows a newcomer, twice over one fresh data dir: the first run fetches the
# sample sheet's row and downloads its pictures; the second meets the update prompt and says
# "Later". The configuration service stops after each run, also when the game fails.
set -uo pipefail
build="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home"
export XDG_STATE_HOME="$home/state"
unset GIGASTOMP_CONFIG_PASSWORD
fail() { echo "FAIL: $*"; exit 1; }
expect() { grep -qF -- "$2" "$1" || fail "no \"$2\" in $1:"$'\n'"$(cat "$1")"; }
refuse() { ! grep -qF -- "$2" "$1" || fail "\"$2\" in $1"; }

"$root/scripts/play" "$build" >"$home/first.log" 2>&1 || fail "first run: exit $?"$'\n'"$(cat "$home/first.log")"
expect "$home/first.log" "cubdle identifier org.gigastomp.game"
expect "$home/first.log" "version 1.1"
expect "$home/first.log" "/images/tinytanks.png -> 200"
expect "$home/first.log" "ImageURL:http://127.0.0.1:"
expect "$home/first.log" "config-server: stopped"
refuse "$home/first.log" "an update is offered"
[ -z "$(ls -A "$home/gigastomp/autoplay" | grep config-password)" ] || fail "a password file was left in the data dir"
# The bot played in a data dir of its own: the player's store was never made.
[ -f "$home/gigastomp/autoplay/prefs.sqlite" ] || fail "the bot's store is not in $home/gigastomp/autoplay"
[ ! -e "$home/gigastomp/prefs.sqlite" ] || fail "the headless run wrote into the player's store"

"$root/scripts/play" "$build" >"$home/second.log" 2>&1 || fail "second run: exit $?"$'\n'"$(cat "$home/second.log")"
expect "$home/second.log" "Autoplay: an update is offered: Later"
expect "$home/second.log" "outcome: won and quit"
expect "$home/second.log" "config-server: stopped"
[ ! -e "$home/gigastomp/prefs.sqlite" ] || fail "the second headless run wrote into the player's store"

# Each run left its log in the state folder, the second's with the prompt.
runs="$(ls "$home/state/gigastomp")"
[ "$(echo "$runs" | wc -l)" -eq 2 ] || fail "not one log a run in $home/state/gigastomp: $runs"
expect "$home/state/gigastomp/$(echo "$runs" | tail -n 1)" "Autoplay: an update is offered: Later"

"$root/scripts/play" "$build" -- --no-such-option >"$home/third.log" 2>&1 && fail "a bad game option passed"
expect "$home/third.log" "unknown option --no-such-option"
expect "$home/third.log" "config-server: stopped"
[ "$(ls "$home/state/gigastomp" | wc -l)" -eq 2 ] || fail "a refused command line left a log"
echo "PASS"
