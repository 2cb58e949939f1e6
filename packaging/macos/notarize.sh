#!/usr/bin/env bash
# Has Apple notarize the disk image, staples the ticket to it and checks that Gatekeeper accepts
# it, when the image is signed with a Developer ID and the notary's credentials are given
# (NOTARY_APPLE_ID, NOTARY_TEAM_ID, NOTARY_PASSWORD: an app-specific password). Otherwise says
# plainly that the image is not notarized and how it opens.
#   notarize.sh IMAGE.dmg IDENTITY
set -euo pipefail
dmg=${1:?usage: notarize.sh IMAGE.dmg IDENTITY}
identity=${2:?usage: notarize.sh IMAGE.dmg IDENTITY}
if [[ "$identity" == - ]]; then
    echo "::notice::$dmg is signed ad hoc and not notarized: macOS will refuse to open it with a double click; right-click the app > Open (macOS 13, 14), or System Settings > Privacy & Security > Open Anyway (macOS 15 and later)."
    exit 0
fi
if [[ -z "${NOTARY_APPLE_ID:-}" || -z "${NOTARY_TEAM_ID:-}" || -z "${NOTARY_PASSWORD:-}" ]]; then
    echo "::notice::$dmg is signed with $identity but not notarized (no notary credentials in the secrets): it opens as an ad hoc image does, with right-click > Open or Open Anyway."
    exit 0
fi
xcrun notarytool submit "$dmg" --apple-id "$NOTARY_APPLE_ID" --team-id "$NOTARY_TEAM_ID" \
    --password "$NOTARY_PASSWORD" --wait
xcrun stapler staple "$dmg"
xcrun stapler validate "$dmg"
spctl -a -vv -t install "$dmg"
