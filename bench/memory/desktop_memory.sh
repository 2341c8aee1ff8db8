#!/usr/bin/env bash
# The desktop client's whole memory after login: starts the local operator service and dravik offscreen in sim mode,
# logs in as demo, waits until the main window shows the game page, and prints the summed resident memory of dravik
# and every web engine process it started (MiB), then the processes one by one.
# usage: bench/memory/desktop_memory.sh [BUILD_DIR] [SECONDS_AFTER_LOGIN]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
SETTLE="${2:-20}"
PORT="${MEMORY_PORT:-18600}"
BACKUP_PORT="${MEMORY_BACKUP_PORT:-17600}"
SELF="127.0.0.1:$PORT"
WORK="$(mktemp -d)"
"$BUILD/devservice/dravik-devservice" --data "$ROOT/data/demo.json" --port "$PORT" --backup-port "$BACKUP_PORT" \
  --write-sim-network "$WORK/sim-network.json" --quiet &
SERVICE=$!
CLIENT=""
cleanup() {
  [ -n "$CLIENT" ] && kill "$CLIENT" 2>/dev/null || true
  kill "$SERVICE" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
for _ in $(seq 50); do
  "$BUILD/cli/dravik-cli" post "http://$SELF/api/pc/int/domaincheckztnet2112.php" 2000 checkcode=415297 \
    >/dev/null 2>&1 && break
  sleep 0.1
done

export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
echo demo123 | "$BUILD/client/ui/dravik" --platform sim --sim-network "$WORK/sim-network.json" \
  --state-dir "$WORK/state" --seed-host "$SELF" --backup-seed-host "127.0.0.1:$BACKUP_PORT" \
  --password-host "$SELF" --update-host "$SELF" --account-host "$SELF" --game-host "$SELF" \
  --user demo --password-stdin >"$WORK/client.log" 2>&1 &
CLIENT=$!
sleep "$SETTLE"
if ! kill -0 "$CLIENT" 2>/dev/null; then
  echo "dravik ended before the measurement:" >&2
  cat "$WORK/client.log" >&2
  exit 1
fi

# dravik and all its descendants.
pids="$CLIENT"
frontier="$CLIENT"
while [ -n "$frontier" ]; do
  next=""
  for p in $frontier; do
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do next="$next $c"; done
  done
  pids="$pids $next"
  frontier="$next"
done
total=0
lines=""
for p in $pids; do
  kb=$(awk '/^VmRSS:/ {print $2}' /proc/"$p"/status 2>/dev/null || echo 0)
  [ -z "$kb" ] && kb=0
  total=$((total + kb))
  lines="$lines$(printf '%8d KiB  %s' "$kb" "$(tr '\0' ' ' </proc/"$p"/cmdline 2>/dev/null | cut -c1-100)")\n"
done
echo "total RSS after login: $((total / 1024)) MiB"
printf "%b" "$lines"
