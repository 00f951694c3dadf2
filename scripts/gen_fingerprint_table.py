#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the fingerprint table into config/shared-values.json.

The table maps the fingerprint of a build's last 128 bytes to the build's
version word. The known rows below are fixed; every other version word gets a
fingerprint drawn from a seeded generator, so running the script again gives
the same table. The build does not run this script: the JSON file is kept
with the rows in it.

Usage: scripts/gen_fingerprint_table.py [path/to/shared-values.json]
"""

import json
import pathlib
import random
import sys

SEED = 0x4F1D6A37
HIGHEST_KEY = 0xFFF0
PROTOTYPE_WORD = 0xFFFF
CLOCK_24MHZ = 0x8000
PLACEHOLDER = "@FINGERPRINTS@"

# Rows whose fingerprints come from known builds.
KNOWN_ROWS = {
    0x0000: 0x8201,
    0x8F20: 0x0100,
    0x52CD: 0x8100,
    0xFE77: 0x0147,
    0xFF22: 0x8147,
    0xCCD8: 0x0959,
    0xEECC: 0x8959,
    0x9BBE: PROTOTYPE_WORD,
    0xFFF0: 0x8322,
}


def all_version_words():
    """Every version X.YZ, X 1..9, YZ 00..59, at 12 MHz and at 24 MHz."""
    words = []
    for clock in (0, CLOCK_24MHZ):
        for x in range(1, 10):
            for y in range(0, 6):
                for z in range(0, 10):
                    words.append(clock | x << 8 | y << 4 | z)
    return words


def build_table():
    rng = random.Random(SEED)
    known_words = set(KNOWN_ROWS.values())
    open_words = [w for w in all_version_words() if w not in known_words]
    # 0xFFF0 stays the highest key: draw the others below it.
    free_keys = [k for k in range(0, HIGHEST_KEY) if k not in KNOWN_ROWS]
    keys = rng.sample(free_keys, len(open_words))
    rows = dict(KNOWN_ROWS)
    rows.update(zip(keys, open_words))
    return sorted(rows.items())


def check_table(rows):
    words = [w for _, w in rows]
    assert len(rows) == 1081, len(rows)
    assert len(set(words)) == len(words)
    assert sorted(set(all_version_words()) | {PROTOTYPE_WORD}) == sorted(words)
    assert max(k for k, _ in rows) == HIGHEST_KEY
    for key, word in KNOWN_ROWS.items():
        assert (key, word) in rows


def render(values, rows):
    values = dict(values)
    values["fingerprints"] = PLACEHOLDER
    text = json.dumps(values, indent=2)
    lines = ",\n".join(
        '    {"fingerprint": "0x%04X", "versionWord": "0x%04X"}' % row for row in rows)
    return text.replace('"%s"' % PLACEHOLDER, "[\n" + lines + "\n  ]") + "\n"


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "config" / "shared-values.json"
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    values = json.loads(path.read_text(encoding="utf-8"))
    rows = build_table()
    check_table(rows)
    path.write_text(render(values, rows), encoding="utf-8")
    print("%s: %d fingerprint rows" % (path, len(rows)))


if __name__ == "__main__":
    main()
