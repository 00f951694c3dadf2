# SPDX-License-Identifier: GPL-2.0-or-later
"""What the package checks share: the list of faults found, and running a program."""

import re
import subprocess
from pathlib import Path

faults = []


def fault(text):
    faults.append(text)
    print(f"FAULT: {text}")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def project_version(source_root):
    """The version of CMake's project(), the one place it is set."""
    text = (Path(source_root) / "CMakeLists.txt").read_text()
    match = re.search(r"^project\(isp\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\b", text, re.MULTILINE)
    return match.group(1) if match else None
