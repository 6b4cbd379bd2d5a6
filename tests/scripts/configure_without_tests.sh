#!/usr/bin/env bash
# BUILD_TESTING=OFF configures the game alone: with GoogleTest, Google Benchmark and Python made
# unfindable (a REQUIRED look-up for any of them fails the configure), it still configures, asks
# for no OpenSSL, and its build holds the game and no test or benchmark.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$root" -B "$work" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$work/configure.log" 2>&1 ||
    fail "the configure failed:"$'\n'"$(cat "$work/configure.log")"
! grep -q "^OPENSSL_" "$work/CMakeCache.txt" || fail "the configure looked for OpenSSL"
targets="$(ninja -C "$work" -t targets all)"
grep -q "^gigastomp:" <<<"$targets" || fail "no gigastomp target"
! grep -qE "^[a-z_]*(tests|bench_[a-z_]*):" <<<"$targets" || fail "a test or benchmark target: $(grep -E "tests:|bench_" <<<"$targets")"
[ ! -e "$work/CTestTestfile.cmake" ] || ! grep -q "add_test" "$work/CTestTestfile.cmake" || fail "tests were added"
echo PASS
