#!/usr/bin/env bash
# scripts/setup-deps against a stand-in for the machine: dpkg-query that knows no package, id that
# says who runs it, apt-get that records what it was asked and talks as much as apt does. Nothing
# is installed; the real apt-get and sudo are never on the PATH.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bin="$work/bin"
mkdir -p "$bin"
for tool in sh dirname grep wc mkdir tail cat sed env; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$bin/id"
cat >"$bin/apt-get" <<'APT'
#!/bin/sh
echo "$*" >>"$APT_CALLS"
i=0
while [ $i -lt 200 ]; do echo "Unpacking package $i ..."; i=$((i + 1)); done
[ "$1" = install ] && [ -n "${APT_FAILS:-}" ] && { echo "E: Unable to locate package"; exit 100; }
exit 0
APT
chmod +x "$bin"/dpkg-query "$bin"/id "$bin"/apt-get

# run NAME SET [VAR=VALUE...]: the script with the stand-ins; its status, stdout and stderr in
# $work/NAME.{rc,out,err}.
run() {
    local name="$1" set="$2"
    shift 2
    env -i PATH="$bin" APT_CALLS="$work/$name.calls" SETUP_DEPS_LOG="$work/$name.log" "$@" \
        sh "$root/scripts/setup-deps" "$set" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.rc"
}
has() { grep -qF -- "$2" "$work/$1" || fail "no \"$2\" in $1:"$'\n'"$(cat "$work/$1")"; }
hasnt() { ! grep -qF -- "$2" "$work/$1" || fail "\"$2\" in $1"; }
lines() { [ "$(wc -l <"$work/$1")" -eq "$2" ] || fail "$1 has not $2 lines:"$'\n'"$(cat "$work/$1")"; }

# Neither root nor sudo: the line to run, exit 1, apt never called.
run nosudo runtime FAKE_UID=1000
[ "$(cat "$work/nosudo.rc")" = 1 ] || fail "exit $(cat "$work/nosudo.rc") without root or sudo"
has nosudo.err "  apt-get install -y --no-install-recommends build-essential cmake ninja-build"
has nosudo.err "libsdl2-dev"
hasnt nosudo.err "libgtest-dev"  # the game alone needs no test package
hasnt nosudo.err "xvfb"
[ ! -e "$work/nosudo.calls" ] || fail "apt-get ran without root"

run nosudo-test test FAKE_UID=1000
has nosudo-test.err "libgtest-dev libgmock-dev libbenchmark-dev python3 libssl-dev xvfb xauth xdotool"

# As root: one line a step, apt's own output in the log, the missing packages asked for.
run root test
[ "$(cat "$work/root.rc")" = 0 ] || fail "exit $(cat "$work/root.rc") as root:"$'\n'"$(cat "$work/root.err")"
lines root.out 3
has root.out "setup-deps: updating the package lists (log: $work/root.log)"
has root.out "setup-deps: installing"
has root.out "setup-deps: done"
lines root.err 0
[ "$(grep -c Unpacking "$work/root.log")" -eq 400 ] || fail "apt's output is not all in the log"
has root.calls "update"
has root.calls "install -y --no-install-recommends build-essential"
has root.calls "libgtest-dev"

# apt failing: exit 1 with the end of the log.
run aptfails runtime APT_FAILS=1
[ "$(cat "$work/aptfails.rc")" = 1 ] || fail "exit $(cat "$work/aptfails.rc") when apt failed"
has aptfails.err "E: Unable to locate package"
lines aptfails.err 6

# A set that is none of the three.
run bogus everything
[ "$(cat "$work/bogus.rc")" = 2 ] || fail "exit $(cat "$work/bogus.rc") for an unknown set"
has bogus.err "give runtime, test or fuzz"
echo PASS
