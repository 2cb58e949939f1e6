#!/usr/bin/env bash
# Checks the Debian package as a packager would: its name and control fields, that Depends covers
# every library the executable links, the files it installs, a stripped executable and valid
# AppStream metainfo. Where lintian is installed, it must report no errors (but two, see below).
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
./usr/share/icons/hicolor/scalable/apps/hummingtide-helper.svg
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
! grep -Eq '\.(symtab|debug_info) ' <<<"$sections" || fail "the executable is not stripped"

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

# The copyright file and the changelog wait for the project to state its licence; every other
# error fails the check.
if command -v lintian >/dev/null; then
    lintian --fail-on error --suppress-tags no-copyright-file,no-changelog "$deb"
fi
echo "package checked: $(basename "$deb")"
