#!/usr/bin/env bash
# Makes the repository's Developer ID identity usable on the runner, when it has one: the
# certificate (a base64 .p12 in MACOS_CERTIFICATE_P12, its password in
# MACOS_CERTIFICATE_PASSWORD) goes into a keychain of the job's own, and CODESIGN_IDENTITY (the
# identity's name, from MACOS_SIGNING_IDENTITY) goes to the later steps. Without a certificate the
# later steps sign ad hoc ("-"), and the job says so.
set -euo pipefail
: "${GITHUB_ENV:?GitHub Actions only}" "${RUNNER_TEMP:?GitHub Actions only}"
if [[ -z "${MACOS_CERTIFICATE_P12:-}" || -z "${MACOS_SIGNING_IDENTITY:-}" ]]; then
    echo "::notice::No Developer ID certificate in this repository's secrets: the disk image is signed ad hoc and not notarized; it opens with right-click > Open, or Open Anyway in System Settings on macOS 15."
    echo "CODESIGN_IDENTITY=-" >>"$GITHUB_ENV"
    exit 0
fi
keychain="$RUNNER_TEMP/signing.keychain-db"
keychain_password=$(uuidgen)
certificate="$RUNNER_TEMP/certificate.p12"
trap 'rm -f "$certificate"' EXIT
printf '%s' "$MACOS_CERTIFICATE_P12" | base64 --decode >"$certificate"
security create-keychain -p "$keychain_password" "$keychain"
security set-keychain-settings -lut 21600 "$keychain"
security unlock-keychain -p "$keychain_password" "$keychain"
security import "$certificate" -k "$keychain" -P "${MACOS_CERTIFICATE_PASSWORD:-}" -T /usr/bin/codesign
security set-key-partition-list -S apple-tool:,apple: -s -k "$keychain_password" "$keychain" >/dev/null
# The job's keychain first, the user's after it (their names come quoted and indented).
keychains=("$keychain")
while IFS= read -r listed; do
    listed=${listed//\"/}
    keychains+=("${listed#"${listed%%[![:space:]]*}"}")
done < <(security list-keychains -d user)
security list-keychains -d user -s "${keychains[@]}"
security find-identity -v -p codesigning "$keychain" | grep -qF "$MACOS_SIGNING_IDENTITY" ||
    { echo "import_identity: the certificate holds no identity \"$MACOS_SIGNING_IDENTITY\"" >&2; exit 1; }
echo "CODESIGN_IDENTITY=$MACOS_SIGNING_IDENTITY" >>"$GITHUB_ENV"
