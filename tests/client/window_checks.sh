#!/usr/bin/env bash
# The client as a player starts it, on a virtual display: it opens its
# window, runs and leaves with its summary and exit status.
# Usage: window_checks.sh PATH_TO_TOVEK
set -uo pipefail
client="$1"
# A private display of its own per run, whatever runs alongside.
display="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/virtual-display"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TOVEK_SETTINGS="$work/settings/settings.json"
unset LOCALAPPDATA
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_client() {  # name args...
  local name="$1"; shift
  timeout 60 "$display" "$client" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}

run_client zero --run-for 0
[[ "$(cat "$work/zero.rc")" == 0 ]] || fail "--run-for 0 exit status $(cat "$work/zero.rc")"
[[ "$(wc -l <"$work/zero.out")" == 1 ]] || fail "--run-for 0 printed $(wc -l <"$work/zero.out") stdout lines"
grep -q '^client stopped: frames=' "$work/zero.out" || fail "--run-for 0 summary: $(cat "$work/zero.out")"

# Three seconds, so a whole second of the loop passes even when a loaded
# machine is slow to open the window.
run_client two --run-for 3 --diagnostics --no-cache
[[ "$(cat "$work/two.rc")" == 0 ]] || fail "--run-for 3 exit status $(cat "$work/two.rc")"
grep -qx 'building_stats cells=\[\] valid=false dragging=false' "$work/two.err" || fail "no building_stats line"
[[ "$(head -n 1 "$work/two.err")" == "content cache: disabled" ]] || fail "first line: $(head -n 1 "$work/two.err")"
tail -n 2 "$work/two.err" | head -n 1 | grep -q '^timing redraw_wall samples=' || fail "no redraw_wall timing"
tail -n 1 "$work/two.err" | grep -q '^timing present_interval samples=' || fail "no present_interval timing"
frames="$(sed -n 's/^client stopped: frames=\([0-9]*\) .*/\1/p' "$work/two.out")"
[[ -n "$frames" && "$frames" -gt 0 ]] || fail "no frame presented in 3 s: $(cat "$work/two.out")"

run_client smoke --headless-smoke --connect a.invalid
[[ "$(cat "$work/smoke.rc")" == 1 ]] || fail "smoke exit status $(cat "$work/smoke.rc")"
[[ "$(cat "$work/smoke.err")" == "tovek: invalid socket address syntax" ]] || fail "smoke: $(cat "$work/smoke.err")"
[[ ! -s "$work/smoke.out" ]] || fail "smoke printed to stdout"

# The failure line is inert: what the command line gave is escaped.
timeout 60 "$client" $'--odd\e]0;x\a' >"$work/odd.out" 2>"$work/odd.err"
[[ $? == 1 ]] || fail "odd argument exit status"
[[ "$(cat "$work/odd.err")" == 'tovek: unknown argument: --odd\u{1b}]0;x\u{7}' ]] || fail "odd argument: $(cat -v "$work/odd.err")"

# A settings file that cannot be used is reported once, and the defaults
# are used.
mkdir -p "$work/settings" && printf '{"width": "wide"' >"$TOVEK_SETTINGS"
run_client bad --run-for 0
[[ "$(cat "$work/bad.rc")" == 0 ]] || fail "bad settings exit status $(cat "$work/bad.rc")"
[[ "$(grep -c '^local settings ignored: ' "$work/bad.err")" == 1 ]] || fail "bad settings: $(cat "$work/bad.err")"
# Help needs no display: the usage text, one settings report (the first
# load only), no session, no window.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$client" -h >"$work/help.out" 2>"$work/help.err"
[[ $? == 0 ]] || fail "-h exit status"
[[ "$(head -n 1 "$work/help.out")" == "TOVEK / OF SKERNS 0.77" ]] || fail "-h: $(head -n 1 "$work/help.out")"
[[ "$(wc -l <"$work/help.out")" == 9 ]] || fail "-h printed $(wc -l <"$work/help.out") lines"
[[ "$(grep -c '^local settings ignored: ' "$work/help.err")" == 1 ]] || fail "-h settings: $(cat "$work/help.err")"
[[ "$(wc -l <"$work/help.err")" == 1 ]] || fail "-h wrote more: $(cat "$work/help.err")"
rm -f "$TOVEK_SETTINGS"

for f in "$work"/*.err; do echo "--- $(basename "$f")"; head -n 20 "$f"; done
[[ $failures == 0 ]] && echo "window checks passed"
exit $failures
