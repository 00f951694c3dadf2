#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up against a hostile tail: an isp carrying one package, then a million
# markers of length 0 (20 MB). The scan must stay linear in the file's size:
# `isp --list` against a plain `cat` of the same file.
#   bench/marker_tail.sh [runs] [markers]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
markers="${2:-1000000}"
"$root/scripts/build" release isp isp-pack >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pack="$root/build/isp-pack"

python3 "$root/scripts/make_demo_images.py" "$work" "img=$((448 * 128))"
"$pack" build --family P448 --image "$work/img.bin" --out "$work/p.dat" \
  --kind 3 --type 53 --version 1.01 --date 2026-10-01 --description bench
"$pack" seal "$work/p.dat" --family P448 --out "$work/p.ctr"
"$pack" append "$root/build/isp" --out "$work/isp" --container "$work/p.ctr"
python3 - "$work/isp" "$markers" <<'PY'
import sys
primes = [p for p in range(167, 252) if all(p % d for d in range(2, int(p ** 0.5) + 1))]
with open(sys.argv[1], "ab") as out:
    out.write((bytes(primes) + bytes(4)) * int(sys.argv[2]))
    out.write(bytes(8))
PY
echo "isp with $markers empty markers: $(stat -c %s "$work/isp") bytes"

hyperfine --warmup 1 --runs "$runs" -N --export-json "$work/result.json" \
  "$work/isp --list" "cat $work/isp" >/dev/null
python3 "$root/bench/list_against_cat.py" "$work/result.json"
