#!/usr/bin/env bash
# Checks the Debian package as a packager would: its name and control fields, that Depends covers
# every library the executable links, the files it installs, a stripped and hardened executable,
# valid AppStream metainfo, the manual page, the copyright file and the changelog's version.
#   check_package_contents.sh PACKAGE_DIR VERSION
set -euo pipefail
package_dir=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb="$package_dir/hummingtide-helper_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no $deb; the folder holds: $(ls "$package_dir")"

field() { dpkg-deb --field "$deb" "$1"; }
for expected in "Package=hummingtide-helper" "Version=$version" "Architecture=$arch" \
                "Section=sound" "Homepage=https://hummingtide.app/"; do
    [[ "$(field "${expected%%=*}")" == "${expected#*=}" ]] ||
        fail "${expected%%=*} is '$(field "${expected%%=*}")', not '${expected#*=}'"
done
description=$(field Description)
[[ "$(head -n1 <<<"$description")" == "Tells the Hummingtide page what Spotify is playing" ]] ||
    fail "the synopsis is '$(head -n1 <<<"$description")'"
[[ "$description" == *'a "Start at login" switch.' ]] || fail "the description reads:"$'\n'"$description"

# Exactly these files, owned by root, the executable runnable by everyone.
expected_files=$'./usr/bin/hummingtide-helper
./usr/share/applications/hummingtide-helper.desktop
./usr/share/doc/hummingtide-helper/changelog.gz
./usr/share/doc/hummingtide-helper/copyright
./usr/share/icons/hicolor/scalable/apps/hummingtide-helper.svg
./usr/share/man/man1/hummingtide-helper.1.gz
./usr/share/metainfo/app.hummingtide.helper.metainfo.xml'
listing=$(dpkg-deb --contents "$deb")
files=$(awk '$1 ~ /^-/ { print $6 }' <<<"$listing" | sort)
[[ "$files" == "$expected_files" ]] || fail "the package holds:"$'\n'"$files"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[[ "$owners" == root/root ]] || fail "entries owned by $owners"
grep -Eq '^-rwxr-xr-x .* \./usr/bin/hummingtide-helper$' <<<"$listing" ||
    fail "the executable's mode: $(grep usr/bin/ <<<"$listing")"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
helper="$unpacked/usr/bin/hummingtide-helper"

sections=$(readelf --sections --wide "$helper")
! grep -Eq '\.(symtab|debug_info|comment) ' <<<"$sections" || fail "the executable is not stripped"

# Hardened as Debian builds its packages: a position-independent executable whose relocations are
# all bound at start and then made read-only, with the stack protector and fortified libc calls.
[[ "$(readelf --file-header "$helper" | awk '$1 == "Type:" { print $2 }')" == DYN ]] ||
    fail "the executable is not position-independent"
readelf --program-headers --wide "$helper" | grep -q GNU_RELRO || fail "no read-only relocations"
dynamic=$(readelf --dynamic "$helper")
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "relocations are bound lazily"
grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "the executable is not flagged PIE"
imports=$(readelf --dyn-syms --wide "$helper" | awk '$7 == "UND" { print $8 }')
grep -q '^__stack_chk_fail' <<<"$imports" || fail "no stack protector"
grep -Eq '^__[a-z0-9_]+_chk@' <<<"$imports" || fail "no fortified libc calls"

# Depends names, for each library the executable links directly, the package that holds it here.
owner_of() {  # with a merged /usr, dpkg may have recorded the file under either name
    local candidate
    for candidate in "$1" "/usr$1" "${1#/usr}" "$(realpath "$1")"; do
        dpkg-query --search "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
    done
    return 1
}
depends=$(field Depends)
echo "Depends: $depends"
# One package name per line: alternatives split, versions dropped.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (:].*//')
needed=$(readelf --dynamic "$helper" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n "$needed" ]] || fail "the executable names no libraries"
resolved=$(ldd "$helper")
for library in $needed; do
    path=$(awk -v name="$library" '$1 == name && $2 == "=>" { print $3 }' <<<"$resolved")
    [[ -n "$path" ]] || fail "$library is not found on this system"
    package=$(owner_of "$path") || fail "no package holds $path"
    grep -Fxq "$package" <<<"$depends_names" || fail "Depends lacks $package (for $library)"
done

# Qt's Wayland plugin, which no library scan finds.
grep -Eq '(^|, )qt6-wayland($|[ ,])' <<<"$(field Recommends)" || fail "Recommends lacks qt6-wayland"

metainfo="$unpacked/usr/share/metainfo/app.hummingtide.helper.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
grep -q "<release version=\"$version\" date=\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q '<launchable type="desktop-id">hummingtide-helper.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the packaged desktop entry"

# The changelog is a native package's, and its latest entry is this version.
doc="$unpacked/usr/share/doc/hummingtide-helper"
changelog="$unpacked/changelog"
gzip -dc "$doc/changelog.gz" >"$changelog"
changelog_version=$(dpkg-parsechangelog --file "$changelog" --show-field Version)
[[ "$changelog_version" == "$version" ]] ||
    fail "the changelog's latest version is $changelog_version, the package's $version"
[[ "$(dpkg-parsechangelog --file "$changelog" --show-field Source)" == hummingtide-helper ]] ||
    fail "the changelog is not hummingtide-helper's"

# The copyright file in the machine-readable format: our files and the header-only libraries
# compiled in, each licence named there given in full in a paragraph of its own.
copyright="$doc/copyright"
dep5='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
[[ "$(head -n1 "$copyright")" == "$dep5" ]] || fail "the copyright file is not in the machine-readable format"
for expected in 'Copyright: 2026 The Hummingtide Helper authors' 'Copyright: 2013-2022 Niels Lohmann .*' \
                'Copyright: 2003-2022 Christopher M. Kohlhoff .*'; do
    grep -qx "$expected" "$copyright" || fail "the copyright file lacks '$expected'"
done
licence_text() { awk -v RS= -v head="License: $1" 'index($0, head "\n") == 1' "$copyright" | tail -n +2; }
for licence in Expat BSL-1.0; do
    [[ $(licence_text "$licence" | wc -l) -gt 10 ]] || fail "the copyright file lacks the $licence text"
done
# Our licence's terms, word for word as LICENSE states them.
words() { tr -s ' \n' '  '; }
licence_terms=$(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../../LICENSE" | words)
copyright_terms=$(licence_text Expat | sed 's/^ //; /^\.$/d' | words)
[[ -n "$licence_terms" && "$copyright_terms" == "$licence_terms" ]] ||
    fail "the copyright file's Expat terms differ from LICENSE's"

manual=$(gzip -dc "$unpacked/usr/share/man/man1/hummingtide-helper.1.gz")
grep -qx '\.TH HUMMINGTIDE-HELPER 1 .*"Hummingtide Helper '"$version"'" .*' <<<"$manual" ||
    fail "the manual page is not section 1 of version $version"
grep -q '127\.0\.0\.1:8375' <<<"$manual" || fail "the manual page does not name the address"
echo "package checked: $(basename "$deb")"
