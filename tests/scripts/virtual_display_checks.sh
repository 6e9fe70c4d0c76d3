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
# connects to its server, reports which it is, and then holds its display
# until all eight have reported (a barrier), so the eight numbers were in
# use at the same moment. Without it a run that ends early frees its
# number for a later one, a reuse that is legitimate and not a fault.
runs=8
mkdir "$work/reported"
# A safety net for a run that never reports, never what the barrier waits
# for: the others then stop waiting and the missing run fails below.
barrier_seconds=90
for i in $(seq "$runs"); do
  "$display" --screen 320x200x24 sh -c '
    xdotool getdisplaygeometry >/dev/null || exit 1
    echo "$DISPLAY" >"$1/$2.out"
    : >"$1/reported/$2"
    end=$(($(date +%s) + $4))
    while [ "$(ls "$1/reported" | wc -l)" -lt "$3" ]; do
      if [ "$(date +%s)" -ge "$end" ]; then
        echo "the barrier: $(ls "$1/reported" | wc -l) of $3 reported" >&2
        exit 1
      fi
      sleep 0.1
    done
  ' barrier "$work" "$i" "$runs" "$barrier_seconds" 2>"$work/$i.err" &
done
wait
for i in $(seq "$runs"); do
  [[ -s "$work/$i.out" ]] || fail "run $i had no working display: $(cat "$work/$i.err")"
done
reported="$(ls "$work/reported" | wc -l)"
((reported == runs)) || fail "only $reported of $runs runs reported their display within ${barrier_seconds} s"
distinct="$(cat "$work"/*.out | sort -u | wc -l)"
[[ "$distinct" == "$runs" ]] || fail "$runs runs holding their displays together shared numbers: $(cat "$work"/*.out | tr '\n' ' ')"

"$display" sh -c 'exit 7'
status=$?
[[ "$status" == 7 ]] || fail "the command's exit status 7 came back as $status"

if ((failures == 0)); then echo "virtual display checks passed ($runs runs on $distinct displays)"; fi
exit $((failures > 0))
