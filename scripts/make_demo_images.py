#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes deterministic raw firmware images for the demo package set.

usage: make_demo_images.py OUTDIR NAME=SIZE...
Each image is pseudo-random program bytes (seeded by its name) followed by
erased flash (0xFF), the way a real build leaves the unused top of memory.
"""
import random
import sys
from pathlib import Path


def image(name: str, size: int) -> bytes:
    rng = random.Random(name)
    used = size * 3 // 4
    return bytes(rng.randrange(256) for _ in range(used)) + b"\xff" * (size - used)


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for entry in sys.argv[2:]:
        name, size = entry.split("=")
        (out / f"{name}.bin").write_bytes(image(name, int(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
