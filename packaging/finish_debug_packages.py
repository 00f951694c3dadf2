#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Finishes the debug-symbols packages CPack makes, as debhelper makes them.

usage: finish_debug_packages.py PACKAGE.ddeb...

CPack (3.25) lists the files of a debug package in its md5sums under the
build folder's absolute paths, and gives the package no documentation
folder. Each package is rebuilt in place with the md5sums relative to the
root, its debug files not executable, and /usr/share/doc/NAME-dbgsym a link
to the documentation of the package whose symbols it holds (on which it
depends with the same version).
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def finish(ddeb):
    with tempfile.TemporaryDirectory(prefix="isp-ddeb-") as temporary:
        tree = Path(temporary) / "tree"
        subprocess.run(["dpkg-deb", "-R", str(ddeb), str(tree)], check=True)
        control = (tree / "DEBIAN/control").read_text()
        package = re.search(r"^Package: (\S+)$", control, re.MULTILINE).group(1)
        owner = package.removesuffix("-dbgsym")
        if f"Depends: {owner} (=" not in control:
            raise SystemExit(f"{ddeb}: {package} does not depend on {owner} with its version")
        sums = []
        for path in sorted(p for p in tree.rglob("*") if p.is_file() and "DEBIAN" not in p.parts):
            path.chmod(0o644)
            digest = hashlib.md5(path.read_bytes()).hexdigest()
            sums.append(f"{digest}  {path.relative_to(tree)}\n")
        (tree / "DEBIAN/md5sums").write_text("".join(sums))
        doc = tree / "usr/share/doc"
        doc.mkdir(parents=True, exist_ok=True)
        link = doc / package
        if not link.is_symlink():
            os.symlink(owner, link)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(tree), str(ddeb)],
                       check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name in sys.argv[1:]:
        finish(Path(name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
