#!/usr/bin/env python3
"""Holds the package check to the faults it is there to find.

usage: check_package_test.py SOURCE_ROOT GENERATED_RULES

Lays out the package's text files (man pages, the generated udev rules, the
desktop file and icon) in a temporary tree as the package installs them,
expects the check to pass on them as they are, then damages one thing at a
time and expects the check to name it.
"""

import contextlib
import gzip
import io
import json
import shutil
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_package  # noqa: E402

MAN = "usr/share/man/man1/isp.1.gz"
RULES = "usr/lib/udev/rules.d/70-isp.rules"
DESKTOP = "usr/share/applications/isp.desktop"


def lay_out(root, rules):
    for name in ("isp", "isp-pack"):
        page = root / f"usr/share/man/man1/{name}.1.gz"
        page.parent.mkdir(parents=True, exist_ok=True)
        page.write_bytes(gzip.compress((HERE / "man" / f"{name}.1").read_bytes(), mtime=0))
    (root / RULES).parent.mkdir(parents=True)
    shutil.copy(rules, root / RULES)
    (root / DESKTOP).parent.mkdir(parents=True)
    shutil.copy(HERE / "isp.desktop", root / DESKTOP)
    icon = root / "usr/share/icons/hicolor/scalable/apps/isp.svg"
    icon.parent.mkdir(parents=True)
    shutil.copy(HERE / "isp.svg", icon)
    (root / "usr/bin").mkdir(parents=True)
    (root / "usr/bin/isp").write_bytes(b"\x7fELF")


def faults_of(root, source_root):
    check_package.faults.clear()
    with contextlib.redirect_stdout(io.StringIO()):
        check_package.check_man_pages(root, source_root)
        check_package.check_udev_rules(root, source_root)
        check_package.check_desktop(root)
        check_package.check_no_secrets(root, source_root)
    return list(check_package.faults)


def edit_man(root, change):
    page = root / MAN
    text = gzip.decompress(page.read_bytes()).decode()
    changed = change(text)
    assert changed != text, "the damage did not apply"
    page.write_bytes(gzip.compress(changed.encode(), mtime=0))


def edit_file(root, name, old, new):
    path = root / name
    text = path.read_text()
    assert old in text, f"{old!r} not in {name}"
    path.write_text(text.replace(old, new, 1))


def main():
    source_root, rules = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    values = json.loads((source_root / "config/shared-values.json").read_text())
    vendor = values["hid"]["vendorId"].lower().removeprefix("0x")
    other_vendor = f"{(int(vendor, 16) + 1) & 0xFFFF:04x}"
    secret = values["aes"]["transmitKey"]
    hidraw = f'SUBSYSTEM=="hidraw", ATTRS{{idVendor}}=="{vendor}", TAG+="uaccess", GROUP="plugdev"'

    damages = {
        "a variable of --help left out": (
            lambda r: edit_man(r, lambda t: t.replace(".B ISP_COM_DIR\n", ".B ISP_COM\n")), "ISP_COM_DIR"),
        "exit code 64 left out": (
            lambda r: edit_man(r, lambda t: t.replace(".B 64\n", ".B 65\n")), "exit code 64"),
        "--json left out": (
            lambda r: edit_man(r, lambda t: t.replace(".B \\-\\-json\n", ".B \\-\\-jsan\n")), "--json"),
        "no EXIT STATUS section": (
            lambda r: edit_man(r, lambda t: t.replace(".SH EXIT STATUS", ".SH EXIT CODES")), "EXIT STATUS"),
        "an unknown roff request": (
            lambda r: edit_man(r, lambda t: t.replace(".SH FILES", ".SH FILES\n.xyzzy")), "render"),
        "another vendor in the rules": (
            lambda r: edit_file(r, RULES, f'"{vendor}"', f'"{other_vendor}"'), "hidraw"),
        "the HID rule without plugdev": (
            lambda r: edit_file(r, RULES, hidraw, hidraw.removesuffix(', GROUP="plugdev"')), "plugdev"),
        "a rule with an open quote": (
            lambda r: edit_file(r, RULES, 'MODE="0660"', 'MODE="0660'), "not a udev rule"),
        "a jump to no label": (
            lambda r: edit_file(r, RULES, 'GOTO="isp_adapter"', 'GOTO="isp_adaptr"'), "missing label"),
        "an adapter left out": (
            lambda r: edit_file(r, RULES, 'ATTRS{idVendor}=="067b"', 'ATTRS{idVendor}=="0000"'), "067b"),
        "a shared secret in the desktop file": (
            lambda r: edit_file(r, DESKTOP, "Terminal=false", f"Terminal=false\nX-Note={secret}"), "secret"),
        "an icon that is not installed": (
            lambda r: edit_file(r, DESKTOP, "Icon=isp", "Icon=isp2"), "icon"),
        "a program that is not installed": (
            lambda r: edit_file(r, DESKTOP, "Exec=isp", "Exec=isp2"), "does not install"),
    }

    failed = 0
    with tempfile.TemporaryDirectory(prefix="isp-check-test-") as temporary:
        base = Path(temporary) / "clean"
        lay_out(base, rules)
        clean = faults_of(base, source_root)
        if clean:
            print(f"FAIL: the check finds faults in the package files as they are: {clean}")
            failed += 1
        for number, (name, (damage, expected)) in enumerate(damages.items()):
            root = Path(temporary) / f"damaged{number}"
            shutil.copytree(base, root, symlinks=True)
            damage(root)
            found = faults_of(root, source_root)
            if not any(expected in fault for fault in found):
                print(f"FAIL: {name}: no fault naming {expected!r} (found {found})")
                failed += 1
            else:
                print(f"ok: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
