#!/usr/bin/env python3
"""Writes what the disk image owes Qt's licences into OUT (the bundle's Contents/Resources/Qt):

  README.txt       which Qt libraries the bundle holds, under which licence, where their source is
                   and that they may be replaced, as the LGPL asks;
  LGPL-3.0.txt, GPL-3.0.txt   the licence's text and the text it supplements;
  THIRD-PARTY.txt  with --qtbase-source, every third-party component of the shipped modules, from
                   the qt_attribution.json files of qtbase's source of the same version, with its
                   licence text; without it, where Qt lists them.

Usage: qt_notices.py --qt-version 6.10.1 --out DIR [--qtbase-source DIR] [--frameworks DIR]
"""

import argparse
import json
import shutil
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The modules the helper links; their attributions are the ones that can be in the bundle.
SHIPPED_MODULES = {"qtcore", "qtgui", "qtwidgets", "qtnetwork"}
# Bundled code that macOS builds of those modules do not contain.
OTHER_SYSTEMS = {"android", "angle", "atspi2", "D3D12MemoryAllocator", "gradle", "iaccessible2",
                 "wasm", "wayland", "wintab", "xcb", "xkbcommon"}


def attributions(source):
    """(component, its attribution's folder) for each component of the shipped modules."""
    third_party = source / "src" / "3rdparty"
    found = []
    for path in sorted(third_party.rglob("qt_attribution.json")):
        if path.relative_to(third_party).parts[0] in OTHER_SYSTEMS:
            continue
        entries = json.loads(path.read_text(encoding="utf-8"))
        for entry in entries if isinstance(entries, list) else [entries]:
            if entry.get("QDocModule") in SHIPPED_MODULES:
                found.append((entry, path.parent))
    return found


def as_lines(value):
    if isinstance(value, list):
        return [line for item in value for line in str(item).splitlines()]
    return str(value).splitlines() if value else []


def third_party_text(source):
    sections = []
    for entry, folder in attributions(source):
        heading = entry["Name"] + (f" {entry['Version']}" if entry.get("Version") else "")
        lines = [heading, "=" * len(heading)]
        if entry.get("QtUsage"):
            lines.append(" ".join(entry["QtUsage"].split()))
        lines.append(f"Licence: {entry.get('License', '?')} ({entry.get('LicenseId', '?')})")
        lines += as_lines(entry.get("Copyright"))
        for name in as_lines(entry.get("LicenseFile")):
            # Named from the attribution's folder, or from the component's own folder in it.
            licence = folder / name
            if not licence.is_file():
                licence = folder / entry.get("Path", ".") / name
            if licence.is_file():
                lines += ["", licence.read_text(encoding="utf-8", errors="replace").rstrip()]
            else:
                raise SystemExit(f"qt_notices: {entry['Name']}: licence file {name} not found")
        sections.append("\n".join(lines))
    if not sections:
        raise SystemExit(f"qt_notices: no attribution of {sorted(SHIPPED_MODULES)} under {source}")
    return "\n\n\n".join(sections) + "\n"


def readme(version, frameworks, have_third_party):
    series = ".".join(version.split(".")[:2])
    names = ", ".join(frameworks) if frameworks else "QtCore, QtGui, QtWidgets, QtNetwork"
    third_party = ("THIRD-PARTY.txt beside this file lists the third-party code inside them, each "
                   "with its licence." if have_third_party else
                   f"The third-party code inside them is listed, each with its licence, at "
                   f"https://doc.qt.io/qt-{series.split('.')[0]}/licenses-used-in-qt.html.")
    return f"""Hummingtide Helper uses the Qt {version} libraries ({names}, and their plug-ins in
Contents/PlugIns), (C) The Qt Company Ltd. and other contributors, under the GNU Lesser General
Public License version 3 (LGPL-3.0.txt beside this file, which supplements the GNU General Public
License version 3 in GPL-3.0.txt).

They are unmodified and stand as separate frameworks in Contents/Frameworks, so that they can be
replaced by other builds of the same Qt version. Their complete source code is at
https://download.qt.io/official_releases/qt/{series}/{version}/single/ (and each module's at
https://download.qt.io/official_releases/qt/{series}/{version}/submodules/).

{third_party}
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--qt-version", required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--qtbase-source", type=Path)
    parser.add_argument("--frameworks", type=Path,
                        help="the bundle's Contents/Frameworks, to name the Qt frameworks in it")
    arguments = parser.parse_args()

    arguments.out.mkdir(parents=True, exist_ok=True)
    for name in ("LGPL-3.0.txt", "GPL-3.0.txt"):
        shutil.copyfile(HERE / "licenses" / name, arguments.out / name)
    if arguments.qtbase_source:
        (arguments.out / "THIRD-PARTY.txt").write_text(third_party_text(arguments.qtbase_source),
                                                       encoding="utf-8")
    frameworks = sorted(path.stem for path in arguments.frameworks.glob("Qt*.framework")) \
        if arguments.frameworks else []
    (arguments.out / "README.txt").write_text(
        readme(arguments.qt_version, frameworks, arguments.qtbase_source is not None),
        encoding="utf-8")
    print(f"qt_notices: {arguments.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
