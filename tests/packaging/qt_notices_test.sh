#!/usr/bin/env bash
# The Qt notices the disk image carries, from a small qtbase source tree of the test's own: the
# shipped modules' components with their licence texts, nothing of other systems or modules, the
# licences and the source's address; and a plain failure when a named licence file is missing.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../packaging/macos" && pwd)/qt_notices.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "qt_notices_test: $*" >&2; exit 1; }

source="$work/qtbase"
mkdir -p "$source/src/3rdparty/pcre2/deps/sljit" "$source/src/3rdparty/xcb" \
    "$source/src/3rdparty/sqlite" "$source/src/3rdparty/md4c"
cat >"$source/src/3rdparty/pcre2/qt_attribution.json" <<'JSON'
[{"Id": "pcre2", "Name": "PCRE2", "QDocModule": "qtcore", "Version": "10.47",
  "QtUsage": "Used in Qt Core\n (QRegularExpression).", "License": "BSD 3-clause",
  "LicenseId": "BSD-3-Clause", "LicenseFile": "LICENCE.md",
  "Copyright": ["Copyright (c) 1997-2007 University of Cambridge", "Copyright (c) 2007-2024 Philip Hazel"]},
 {"Id": "sljit", "Name": "SLJIT", "QDocModule": "qtcore", "Path": "deps/sljit",
  "License": "BSD 2-clause", "LicenseId": "BSD-2-Clause", "LicenseFile": "LICENSE-SLJIT",
  "Copyright": "Copyright Zoltan Herczeg"}]
JSON
echo "PCRE2 LICENCE TEXT" >"$source/src/3rdparty/pcre2/LICENCE.md"
echo "SLJIT LICENCE TEXT" >"$source/src/3rdparty/pcre2/deps/sljit/LICENSE-SLJIT"
echo '{"Id": "xcb", "Name": "XCB-XInput", "QDocModule": "qtgui", "LicenseFile": "LICENSE"}' \
    >"$source/src/3rdparty/xcb/qt_attribution.json"
echo '{"Id": "sqlite", "Name": "SQLite", "QDocModule": "qtsql", "LicenseFile": "LICENSE"}' \
    >"$source/src/3rdparty/sqlite/qt_attribution.json"
echo '{"Id": "md4c", "Name": "MD4C", "QDocModule": "qtgui", "License": "MIT", "LicenseId": "MIT", "LicenseFile": "LICENSE.md", "Copyright": "Copyright (c) 2016-2024 Martin Mitas"}' \
    >"$source/src/3rdparty/md4c/qt_attribution.json"
echo "MD4C LICENCE TEXT" >"$source/src/3rdparty/md4c/LICENSE.md"
mkdir -p "$work/Frameworks/QtCore.framework" "$work/Frameworks/QtWidgets.framework"

out="$work/Resources/Qt"
python3 "$script" --qt-version 6.10.1 --out "$out" --qtbase-source "$source" \
    --frameworks "$work/Frameworks" >/dev/null
third_party=$(cat "$out/THIRD-PARTY.txt")
for wanted in "PCRE2 10.47" "Used in Qt Core (QRegularExpression)." "Licence: BSD 3-clause (BSD-3-Clause)" \
    "Copyright (c) 2007-2024 Philip Hazel" "PCRE2 LICENCE TEXT" "SLJIT LICENCE TEXT" "MD4C LICENCE TEXT"; do
    grep -qF "$wanted" <<<"$third_party" || fail "THIRD-PARTY.txt lacks: $wanted"
done
for unwanted in XCB SQLite; do
    grep -qF "$unwanted" <<<"$third_party" && fail "THIRD-PARTY.txt names $unwanted, which is not shipped"
done
cmp -s "$out/LGPL-3.0.txt" /usr/share/common-licenses/LGPL-3 || fail "LGPL-3.0.txt is not the LGPL's text"
cmp -s "$out/GPL-3.0.txt" /usr/share/common-licenses/GPL-3 || fail "GPL-3.0.txt is not the GPL's text"
readme=$(cat "$out/README.txt")
for wanted in "Qt 6.10.1 libraries (QtCore, QtWidgets," \
    "https://download.qt.io/official_releases/qt/6.10/6.10.1/single/" "THIRD-PARTY.txt beside this file"; do
    grep -qF "$wanted" <<<"$readme" || fail "README.txt lacks: $wanted"
done

# Without the source, the README says where Qt lists the third-party code.
python3 "$script" --qt-version 6.10.1 --out "$work/plain" >/dev/null
[[ ! -e "$work/plain/THIRD-PARTY.txt" ]] || fail "THIRD-PARTY.txt written without a source"
grep -qF "https://doc.qt.io/qt-6/licenses-used-in-qt.html" "$work/plain/README.txt" ||
    fail "README.txt without a source does not say where the third-party code is listed"

# A licence file the source names but lacks is an error, not a notice without its text.
rm "$source/src/3rdparty/md4c/LICENSE.md"
if python3 "$script" --qt-version 6.10.1 --out "$work/broken" --qtbase-source "$source" 2>"$work/err"; then
    fail "a missing licence file passed"
fi
grep -qF "MD4C: licence file LICENSE.md not found" "$work/err" || fail "unclear failure: $(cat "$work/err")"
echo "qt_notices_test: passed"
