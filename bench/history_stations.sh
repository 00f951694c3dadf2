#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A factory's stations finishing together: N `isp N AUTO` processes (each a
# station of its own, with its own state folder) update N simulated panels on
# pseudo-terminals at once and send their records to one PostgreSQL server on
# loopback, which the benchmark starts. Every station must end with 6 and
# without a warning, and the server must hold N records, none lost and none
# doubled.
#   bench/history_stations.sh [N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-64}"
build="${ISP_BUILD_DIR:-$root/build}"
[ -n "${ISP_BUILD_DIR:-}" ] || "$root/scripts/build" release isp isp-pack isp-devsim isp-history-bench >/dev/null

. "$root/bench/work_dir.sh"
pack="$build/isp-pack"

python3 "$root/scripts/make_demo_images.py" "$work" old=$((50 * 128)) new=$((50 * 128))
for v in old:1.10 new:1.12; do
  "$pack" build --family B50 --image "$work/${v%%:*}.bin" --out "$work/${v%%:*}.dat" \
    --kind 3 --type 27 --version "${v##*:}" --date 2026-12-01 --description bench
done
"$pack" seal "$work/new.dat" --family B50 --out "$work/new.ctr"
"$pack" append "$build/isp" --out "$work/isp" --container "$work/new.ctr"

# The server: it runs while its input stays open.
mkfifo "$work/server.in"
"$build/bench/isp-history-bench" serve <"$work/server.in" >"$work/server.out" &
server_pid=$!
exec 9>"$work/server.in"
for _ in $(seq 600); do [ -s "$work/server.out" ] && break; sleep 0.1; done
url="$(head -1 "$work/server.out")"
[ -n "$url" ] || { echo "history_stations: the server did not start" >&2; exit 1; }

devices=()
stop_all() {
  for pid in "${devices[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 9>&-
  wait "$server_pid" 2>/dev/null || true
  cleanup
}
trap stop_all EXIT

for i in $(seq "$count"); do
  "$build/isp-devsim" --type 27 --family B50 --program "$work/old.dat" --known-in "$work/isp" \
    --com "$i" --alias-dir "$work/ports" >"$work/ready.$i" 2>/dev/null &
  devices+=($!)
done
for i in $(seq "$count"); do
  for _ in $(seq 200); do [ -s "$work/ready.$i" ] && break; sleep 0.05; done
done

start=$(date +%s.%N)
stations=()
for i in $(seq "$count"); do
  mkdir -p "$work/station$i"
  (
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/station$i" \
      XDG_STATE_HOME="$work/station$i/state" ISP_COM_DIR="$work/ports" ISP_HISTORY_URL="$url" \
      ISP_HISTORY_LOOPBACK_ONLY=1 "$work/isp" "$i" AUTO >"$work/out.$i" 2>"$work/err.$i" || status=$?
    echo "$status" >"$work/status.$i"
  ) &
  stations+=($!)
done
for pid in "${stations[@]}"; do wait "$pid" || true; done
end=$(date +%s.%N)

export XDG_STATE_HOME="$work/reader" HOME="$work/reader" ISP_HISTORY_LOOPBACK_ONLY=1
"$work/isp" --history --json --history-url "$url" >"$work/server.jsonl"
python3 - "$work" "$count" "$start" "$end" <<'PY'
import json, pathlib, sys
work, count, start, end = pathlib.Path(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
statuses = [int((work / f"status.{i}").read_text()) for i in range(1, count + 1)]
warnings = [i for i in range(1, count + 1) if (work / f"err.{i}").read_text().strip()]
records = [json.loads(line) for line in (work / "server.jsonl").read_text().splitlines()]
ids = {r["record_id"] for r in records}
ports = {r["port"] for r in records}
ends = sorted(r["ended_at"] for r in records)
print(f"stations: {count}, wall {end - start:.1f} s, exit 6: {statuses.count(6)}, other: "
      f"{sorted(s for s in statuses if s != 6)}, with a warning: {len(warnings)}")
print(f"server: {len(records)} records, {len(ids)} distinct, {len(ports)} ports; "
      f"first ended {ends[0] if ends else '-'}, last {ends[-1] if ends else '-'}")
for i in warnings[:3]:
    print(f"  station {i}: {(work / f'err.{i}').read_text().strip()}")
ok = statuses.count(6) == count and not warnings and len(records) == count and len(ids) == count and len(ports) == count
print("none lost, none doubled" if ok else "FAULT: records lost or doubled, or a station failed")
sys.exit(0 if ok else 1)
PY
