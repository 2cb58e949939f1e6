#!/usr/bin/env bash
# Makes the repository's Developer ID identity usable on the runner, when it has one: the
# certificate (a base64 .p12 in MACOS_CERTIFICATE_P12, its password in
# MACOS_CERTIFICATE_PASSWORD) goes into a keychain of the job's own, and CODESIGN_IDENTITY (the
# identity's name, from MACOS_SIGNING_IDENTITY) goes to the later steps. Without a certificate the
# later steps sign ad hoc ("-"), and the job says so.
#
# The .p12 must hold the "Developer ID Application" certificate with its private key, encrypted
# the way `security import` reads: exported from Keychain Access (select the certificate and its
# key, File > Export Items, format .p12), or made with OpenSSL 3 as
#   openssl pkcs12 -export -legacy -inkey key.pem -in developer_id.pem -out identity.p12
# (-legacy: OpenSSL 3's default AES-256 and SHA-256 MAC make `security import` fail with "MAC
# verification failed during PKCS12 import (wrong password?)" whatever the password). Then
#   base64 -i identity.p12 | pbcopy
# gives MACOS_CERTIFICATE_P12; MACOS_SIGNING_IDENTITY is the identity's full name, such as
# "Developer ID Application: Example Ltd (TEAMID1234)".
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
if ! imported=$(security import "$certificate" -k "$keychain" -P "${MACOS_CERTIFICATE_PASSWORD:-}" \
    -T /usr/bin/codesign 2>&1); then
    echo "$imported" >&2
    if [[ "$imported" == *"MAC verification failed"* ]]; then
        echo "::error::security import refused MACOS_CERTIFICATE_P12: a wrong password, or a .p12 made with OpenSSL 3's defaults; export it again with 'openssl pkcs12 -export -legacy' or from Keychain Access (see packaging/macos/import_identity.sh)"
    fi
    exit 1
fi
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
