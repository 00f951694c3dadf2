#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Prints the medians of a hyperfine run of `isp --version`, `isp --list` and
`cat` of the same file, for each file named on the command line (name:bytes),
with the package work (--list minus --version) and the ratios to cat."""
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
files = sys.argv[2:]
# CPU (user + system, mean) beside the wall medians: on a busy machine it
# varies less.
print(f"{'file':<20} {'bytes':>10} {'--version':>10} {'--list':>10} {'cat':>8} {'package':>8}"
      f" {'pkg/cat':>8} {'list/cat':>9}")
for index, entry in enumerate(files):
    name, size = entry.rsplit(":", 1)
    version, listing, cat = results[3 * index:3 * index + 3]
    for kind, value in (("wall", lambda r: r["median"] * 1000),
                        ("CPU", lambda r: (r["user"] + r["system"]) * 1000)):
        v, l, c = (value(r) for r in (version, listing, cat))
        work = l - v
        print(f"{name + ' ' + kind:<20} {size:>10} {v:>8.2f}ms {l:>8.2f}ms {c:>6.2f}ms {work:>6.2f}ms"
              f" {work / c:>8.2f} {l / c:>9.2f}")
