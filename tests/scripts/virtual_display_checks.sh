#!/usr/bin/env bash
# Windowed tests started together each get a display of their own, and the
# command's exit status comes back through scripts/virtual-display.
# Usage: virtual_display_checks.sh PATH_TO_VIRTUAL_DISPLAY
set -uo pipefail
display="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Eight at once, as CTest starts the windowed tests of a fresh clone: each
# connects to its server and reports which it is.
runs=8
for i in $(seq "$runs"); do
  "$display" --screen 320x200x24 sh -c 'xdotool getdisplaygeometry >/dev/null && echo "$DISPLAY"' \
    >"$work/$i.out" 2>"$work/$i.err" &
done
wait
for i in $(seq "$runs"); do
  [[ -s "$work/$i.out" ]] || fail "run $i had no working display: $(cat "$work/$i.err")"
done
distinct="$(cat "$work"/*.out | sort -u | wc -l)"
[[ "$distinct" == "$runs" ]] || fail "$runs runs started together shared displays: $(cat "$work"/*.out | tr '\n' ' ')"

"$display" sh -c 'exit 7'
status=$?
[[ "$status" == 7 ]] || fail "the command's exit status 7 came back as $status"

if ((failures == 0)); then echo "virtual display checks passed ($runs runs on $distinct displays)"; fi
exit $((failures > 0))
