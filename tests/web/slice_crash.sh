#!/bin/sh
# Runs slice_crash_test.js under node: it must fail, and every line it printed must be there, in
# the order printed.
# usage: slice_crash.sh NODE SLICE_CRASH_TEST_JS
set -u
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
env -u GIGASTOMP_CONFIG_PASSWORD "$1" "$2" >"$out" 2>"$err"
code=$?
fail=0
[ "$code" -ne 0 ] || { echo "FAIL: the run exited 0 though its slice threw"; fail=1; }
printf 'before the first slice\nin the slice, before the throw\n' | cmp -s - "$out" ||
  { echo "FAIL: stdout is not the two lines printed:"; cat "$out"; fail=1; }
grep -qx 'an error line in the slice' "$err" || { echo "FAIL: stderr lacks the slice's error line:"; cut -c1-200 "$err"; fail=1; }
[ "$fail" -eq 0 ] && echo "slice_crash: exit $code, every line written"
exit "$fail"
