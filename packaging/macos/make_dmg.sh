#!/usr/bin/env bash
# Puts the bundle and a link to /Applications on a compressed disk image, so that installing is
# a drag, and signs the image with the bundle's identity unless that is ad hoc ("-").
#   make_dmg.sh "path/to/Hummingtide Helper.app" OUTPUT.dmg [IDENTITY]
set -euo pipefail
app=${1:?usage: make_dmg.sh BUNDLE OUTPUT.dmg [IDENTITY]}
dmg=${2:?usage: make_dmg.sh BUNDLE OUTPUT.dmg [IDENTITY]}
identity=${3:--}
[[ -d "$app/Contents" ]] || { echo "make_dmg: not a bundle: $app" >&2; exit 2; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
ditto "$app" "$staging/$(basename "$app")"
ln -s /Applications "$staging/Applications"
rm -f "$dmg"
# The hosted images' disks are sometimes still busy from an earlier step ("Resource busy",
# actions/runner-images#7522): that passes, so the creation is tried again after a pause; any
# other failure ends the script.
for attempt in 1 2 3 4 5; do
    if output=$(hdiutil create -volname "Hummingtide Helper" -srcfolder "$staging" -fs HFS+ \
        -format UDZO -ov "$dmg" 2>&1); then
        echo "$output"
        break
    fi
    echo "$output" >&2
    if [[ "$output" != *"Resource busy"* ]] || ((attempt == 5)); then
        echo "make_dmg: hdiutil create failed (attempt $attempt)" >&2
        exit 1
    fi
    echo "make_dmg: the disk was busy; trying again in 10 s" >&2
    sleep 10
done
if [[ "$identity" != - ]]; then
    codesign --force --sign "$identity" --timestamp "$dmg"
fi
hdiutil verify "$dmg"
echo "make_dmg: $dmg"
