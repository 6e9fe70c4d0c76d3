#!/usr/bin/env bash
# The headless two-client smoke test against the loopback game server's
# match: both players join, take opposite teams and play the whole script
# (build and dig, walk, choose and fire every gun, reload, kill and watch
# the respawn, throw a grenade, carry the enemy flag home).
# Usage: smoke_checks.sh PATH_TO_LOOPBACK_SERVE PATH_TO_TOVEK
set -uo pipefail
serve="$1"
client="$2"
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

# The smoke script walks the plain floor's lanes and aims at its wall.
"$serve" 240 --floor >"$work/server.out" &
server_pid=$!
# Its port line comes once its content is built, later on a loaded
# machine: wait for the line while the server lives (a safety net of two
# minutes for one that hangs).
for _ in $(seq 1200); do
  grep -q '^served_bytes=' "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
port="$(sed -n 's/^port //p' "$work/server.out")"
[[ -n "$port" ]] || { echo "FAIL: the server did not start"; exit 1; }

timeout 200 "$client" --headless-smoke --connect "127.0.0.1:$port" >"$work/smoke.out" 2>&1
rc=$?
cut -c1-200 "$work/smoke.out" | tail -n 20
[[ $rc == 0 ]] || { echo "FAIL: smoke exit status $rc"; exit 1; }
grep -q '^SMOKE OK: ' "$work/smoke.out" || { echo "FAIL: no SMOKE OK line"; exit 1; }
echo "smoke checks passed"
