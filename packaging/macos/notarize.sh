#!/usr/bin/env bash
# Has Apple notarize the disk image, staples the ticket to it and checks that Gatekeeper accepts
# the image and the app inside it, when the image is signed with a Developer ID and the notary's
# credentials are given (NOTARY_APPLE_ID, NOTARY_TEAM_ID, NOTARY_PASSWORD: an app-specific
# password). Otherwise says plainly that the image is not notarized and how it opens.
#   notarize.sh IMAGE.dmg IDENTITY
# Apple's answer decides, not notarytool's exit status: `submit --wait` exits 0 when Apple answers
# "Invalid", so the status is read from its JSON, and Apple's log of reasons is printed on any
# answer but "Accepted".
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
credentials=(--apple-id "$NOTARY_APPLE_ID" --team-id "$NOTARY_TEAM_ID" --password "$NOTARY_PASSWORD")
answer=$(mktemp)
mount_point=$(mktemp -d)
cleanup() {
    hdiutil detach "$mount_point" -quiet 2>/dev/null || true
    rm -rf "$answer" "$mount_point"
}
trap cleanup EXIT

# A time-out or a failed upload exits non-zero and ends the script here; Apple's verdict is read
# below.
xcrun notarytool submit "$dmg" "${credentials[@]}" --wait --timeout 30m --output-format json \
    >"$answer"
id=$(plutil -extract id raw -o - "$answer")
status=$(plutil -extract status raw -o - "$answer")
echo "notarize: submission $id: $status"
if [[ "$status" != Accepted ]]; then
    echo "::error::Apple answered \"$status\" for $dmg (submission $id); its log follows."
    xcrun notarytool log "$id" "${credentials[@]}" || true
    exit 1
fi

# Apple's ticket service may not serve the new ticket at once.
for attempt in 1 2 3 4 5; do
    if xcrun stapler staple "$dmg"; then
        break
    fi
    if ((attempt == 5)); then
        echo "::error::stapling $dmg failed five times; the ticket of submission $id is not served yet" >&2
        exit 1
    fi
    sleep 30
done
xcrun stapler validate "$dmg"

# What the user opens: the image, then the app on it, as Gatekeeper judges each.
spctl -a -t open --context context:primary-signature -vv "$dmg"
hdiutil attach "$dmg" -nobrowse -readonly -mountpoint "$mount_point" -quiet
spctl -a -t exec -vv "$mount_point/Hummingtide Helper.app"
