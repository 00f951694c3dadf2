#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the update history costs. First what it adds to the end of a cycle
# (isp-history-bench: the image's SHA-256, the record from the status lines,
# the station's SQLite file opened, the record kept and the file closed; then
# the same with a PostgreSQL server on loopback, which the benchmark starts).
# Then `isp --history --serial N` on a history of 100,000 records: the real
# program, timed by hyperfine beside `isp --version` (the program's start).
#   bench/history_cost.sh [rounds] [records]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-200}"
records="${2:-100000}"
build="${ISP_BUILD_DIR:-$root/build}"
[ -n "${ISP_BUILD_DIR:-}" ] || "$root/scripts/build" release isp isp-history-bench >/dev/null

. "$root/bench/work_dir.sh"

echo "== what the history adds to a cycle ($rounds rounds each)"
"$build/bench/isp-history-bench" cycle "$rounds"

echo "== isp --history --serial N on $records records"
mkdir -p "$work/state/isp"
chmod 700 "$work/state/isp"
"$build/bench/isp-history-bench" fill "$work/state/isp/history.sqlite3" "$records"
serial="$(printf '%010d' $((46000000 + records / 8)))"
export XDG_STATE_HOME="$work/state" HOME="$work"
found="$("$build/isp" --history --json --serial "$serial" | wc -l)"
echo "records of serial $serial: $found"
hyperfine -N --warmup 3 --runs "${ISP_BENCH_RUNS:-40}" \
  "$build/isp --version" \
  "$build/isp --history --serial $serial" \
  "$build/isp --history --serial $serial --json" \
  "$build/isp --history --type 60 --result failed --limit 50"
