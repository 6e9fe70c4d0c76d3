#!/usr/bin/env bash
# The client joins the loopback game server from its command line, as a
# player would with --connect, on a virtual display: content, world and the
# first states arrive and the session plays; a second run on the same
# content cache takes everything from the cache and asks the server for no
# world chunk.
# Usage: join_checks.sh PATH_TO_LOOPBACK_SERVE PATH_TO_TOVEK
set -uo pipefail
serve="$1"
client="$2"
# A private display of its own per run, whatever runs alongside.
display="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/virtual-display"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TOVEK_SETTINGS="$work/settings/settings.json"
export TOVEK_PROFILE="$work/profile"
unset LOCALAPPDATA
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The plain floor: these checks are about joining and the content cache, and
# its small content joins quickly on a loaded machine.
"$serve" 200 --floor >"$work/server.out" &
server_pid=$!
# Wait for its port line while the server lives (later on a loaded
# machine; a safety net of two minutes for one that hangs).
for _ in $(seq 1200); do
  grep -q '^served_bytes=' "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
port="$(sed -n 's/^port //p' "$work/server.out")"
served="$(sed -n 's/^served_bytes=\([0-9]*\) .*/\1/p' "$work/server.out")"
objects="$(sed -n 's/.* required_objects=\([0-9]*\)$/\1/p' "$work/server.out")"
[[ -n "$port" && -n "$served" && -n "$objects" ]] || { echo "FAIL: the server did not start"; exit 1; }

requests_with_parts() { sed -n 's/^transfer_requests_with_parts=//p' "$work/server.out" | tail -n 1 | sed 's/^$/0/'; }

# Long enough for content preparation and the world to arrive on a loaded
# machine, and under the sanitizers (TOVEK_JOIN_RUN_SECONDS).
run_seconds="${TOVEK_JOIN_RUN_SECONDS:-15}"
run_client() {  # name [options]
  local name="$1"
  shift
  timeout $((run_seconds + 60)) "$display" "$client" --connect "127.0.0.1:$port" --run-for "$run_seconds" --cache "$work/cache" \
    "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}

milestones() {  # name
  grep -E '^(content verified|world loaded|playing session)' "$work/$1.err"
}

# The first run's name and frame-rate limit come from its command line: they
# hold for that run, and the settings that content installation saves keep
# them out of the file.
run_client first --name Zed --fps 144
[[ "$(cat "$work/first.rc")" == 0 ]] || fail "first join exit status $(cat "$work/first.rc")"
[[ -f "$TOVEK_SETTINGS" ]] || fail "content installation saved no settings"
grep -q 'Zed' "$TOVEK_SETTINGS" 2>/dev/null && fail "the command line's name was saved: $(cat "$TOVEK_SETTINGS")"
grep -qE '"fps":[[:space:]]*"?144' "$TOVEK_SETTINGS" 2>/dev/null && fail "the command line's frame-rate limit was saved: $(cat "$TOVEK_SETTINGS")"
expected="content verified: cached_objects=0 downloaded_bytes=$served provider_objects=0 provider_bytes=0
world loaded: [64, 64, 64], revision=7
playing session=4242"
[[ "$(milestones first)" == "$expected" ]] || fail "first join lines: $(milestones first)"
before="$(requests_with_parts)"
[[ "${before:-0}" -gt 0 ]] || fail "the first join asked for no world chunk"

# The second join is a new player: it gets a session number of its own.
run_client second
[[ "$(cat "$work/second.rc")" == 0 ]] || fail "second join exit status $(cat "$work/second.rc")"
expected="content verified: cached_objects=$objects downloaded_bytes=0 provider_objects=0 provider_bytes=0
world loaded: [64, 64, 64], revision=7
playing session=4243"
[[ "$(milestones second)" == "$expected" ]] || fail "second join lines: $(milestones second)"
[[ "$(requests_with_parts)" == "$before" ]] || fail "the second join asked for world chunks"

for f in "$work"/*.err; do echo "--- $(basename "$f")"; cut -c1-200 "$f" | head -n 20; done
[[ $failures == 0 ]] && echo "join checks passed"
exit $failures
