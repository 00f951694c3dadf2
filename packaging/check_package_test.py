#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Holds the package check to the faults it is there to find.

usage: check_package_test.py SOURCE_ROOT BUILD_PACKAGING_DIR

Lays out the package's text files (the man pages and udev rules as the build
writes them, the example rule, the desktop file, icon and metainfo, the
completion, the copyright file) in a temporary tree as the package installs
them, expects the check to pass on them as they are, then damages one thing
at a time and expects the check to name it.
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
import check_release  # noqa: E402

MAN = "usr/share/man/man1/isp.1.gz"
RULES = "usr/lib/udev/rules.d/70-isp.rules"
DESKTOP = "usr/share/applications/isp.desktop"
METAINFO = check_release.METAINFO
COPYRIGHT = "usr/share/doc/isp/copyright"
EXAMPLE = check_package.EXAMPLE_RULE


def put(root, name, source):
    (root / name).parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(source, root / name)


def lay_out(root, built):
    for name in ("isp", "isp-pack"):
        page = root / f"usr/share/man/man1/{name}.1.gz"
        page.parent.mkdir(parents=True, exist_ok=True)
        page.write_bytes(gzip.compress((built / f"{name}.1").read_bytes(), mtime=0))
    put(root, RULES, built / "70-isp.rules")
    put(root, EXAMPLE, HERE / "examples/70-isp-adapter.rules")
    put(root, METAINFO, built / "example.isp.isp.metainfo.xml")
    put(root, COPYRIGHT, HERE / "copyright")
    for name in ("isp", "isp-pack"):
        put(root, f"{check_release.COMPLETIONS}/{name}", HERE / "completion" / name)
    (root / DESKTOP).parent.mkdir(parents=True)
    shutil.copy(HERE / "isp.desktop", root / DESKTOP)
    icon = root / "usr/share/icons/hicolor/scalable/apps/isp.svg"
    icon.parent.mkdir(parents=True)
    shutil.copy(HERE / "isp.svg", icon)
    # The programs as built: the completion asks them for their options.
    (root / "usr/bin").mkdir(parents=True)
    for name in ("isp", "isp-pack"):
        (root / "usr/bin" / name).symlink_to(built.parent / name)


def faults_of(root, source_root):
    check_package.faults.clear()
    with contextlib.redirect_stdout(io.StringIO()):
        check_package.check_man_pages(root, source_root)
        check_package.check_udev_rules(root, source_root)
        check_package.check_desktop(root)
        check_package.check_no_secrets(root, source_root)
        check_release.check_metainfo(root)
        check_release.check_licence(source_root, root / COPYRIGHT)
        check_release.check_versions(source_root, [root], {"isp": check_package.project_version(source_root)})
        with tempfile.TemporaryDirectory(prefix="isp-check-work-") as work:
            check_release.check_completion(root, Path(work))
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


def append(root, name, text):
    path = root / name
    path.write_text(path.read_text().replace('LABEL="isp_end"', text + 'LABEL="isp_end"'))


def main():
    source_root, built = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    values = json.loads((source_root / "config/shared-values.json").read_text())
    vendor = values["hid"]["vendorId"].lower().removeprefix("0x")
    other_vendor = f"{(int(vendor, 16) + 1) & 0xFFFF:04x}"
    secret = values["aes"]["transmitKey"]
    version = check_package.project_version(source_root)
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
            lambda r: edit_file(r, RULES, 'GOTO="isp_end"', 'GOTO="isp_ende"'), "missing label"),
        "a generic adapter in the rules": (
            lambda r: append(r, RULES, 'SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", TAG+="uaccess"\n'), "0403"),
        "every ttyACM given to the seat": (
            lambda r: append(r, RULES, 'KERNEL=="ttyACM[0-9]*", TAG+="uaccess", MODE="0660"\n'), "any vendor"),
        "the example rule without a serial number": (
            lambda r: edit_file(r, EXAMPLE, 'ATTRS{serial}=="A10K3XYZ", ', ''), "serial number"),
        "a copyright file that reserves all rights": (
            lambda r: edit_file(r, COPYRIGHT, "License: GPL-2+\n\nFiles: usr/bin/*",
                                "License: other\n All rights reserved.\n\nFiles: usr/bin/*"), "GPL-2+"),
        "a copyright file that is not machine-readable": (
            lambda r: edit_file(r, COPYRIGHT, "Format: https", "This is https"), "Format"),
        "a licence named without its text": (
            lambda r: edit_file(r, COPYRIGHT, "License: GPL-2+ and Expat", "License: GPL-2+ and BSD-3-clause"),
            "BSD-3-clause"),
        "a man page of another version": (
            lambda r: edit_man(r, lambda t: t.replace('"isp ' + version + '"', '"isp 1.0.0"', 1)), "header"),
        "a metainfo release of another version": (
            lambda r: edit_file(r, METAINFO, f'version="{version}"', 'version="1.0.0"'), "newest release"),
        "a metainfo appstreamcli refuses": (
            lambda r: edit_file(r, METAINFO, "<metadata_license>FSFAP</metadata_license>", ""), "appstreamcli"),
        "a metainfo without its licence": (
            lambda r: edit_file(r, METAINFO, "<project_license>GPL-2.0-or-later", "<project_license>proprietary"),
            "project_license"),
        "a completion without the mode words": (
            lambda r: edit_file(r, f"{check_release.COMPLETIONS}/isp", "AUTO FULLAUTO", "FULLAUTO"), "isp 7"),
        "a completion bash cannot read": (
            lambda r: edit_file(r, f"{check_release.COMPLETIONS}/isp-pack", "_isp_pack() {", "_isp_pack() {(("),
            "bash cannot load"),
        "a completion missing": (
            lambda r: (r / check_release.COMPLETIONS / "isp-pack").unlink(), "no bash completion for isp-pack"),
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
        lay_out(base, built)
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
