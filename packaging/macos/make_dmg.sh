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
hdiutil create -volname "Hummingtide Helper" -srcfolder "$staging" -fs HFS+ -format UDZO -ov "$dmg"
if [[ "$identity" != - ]]; then
    codesign --force --sign "$identity" --timestamp "$dmg"
fi
hdiutil verify "$dmg"
echo "make_dmg: $dmg"
