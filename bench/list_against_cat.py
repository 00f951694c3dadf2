#!/usr/bin/env python3
"""Prints the medians of a hyperfine run of `isp --list` against `cat` of the same file."""
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
# Pairs of (isp --list, cat of the same file): this build, then a baseline.
# CPU (user + system, mean) beside the wall medians: on a busy machine it
# varies less.
pairs = zip(*[iter(results)] * 2)
for name, (load, cat) in zip(("isp", "baseline"), pairs):
    wall = [r["median"] * 1000 for r in (load, cat)]
    cpu = [(r["user"] + r["system"]) * 1000 for r in (load, cat)]
    print(f"{name} --list median: {wall[0]:.2f} ms (CPU {cpu[0]:.2f} ms)")
    print(f"cat median:        {wall[1]:.2f} ms (CPU {cpu[1]:.2f} ms)")
    print(f"ratio:             {wall[0] / wall[1]:.2f} (CPU {cpu[0] / cpu[1]:.2f})")
