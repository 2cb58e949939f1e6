#!/usr/bin/env bash
# Fails unless the bundle to hand out opens on every Mac with macOS 13 or later, Intel and Apple
# silicon alike: every Mach-O file in it holds both architectures, asks for macOS 13.0 at most,
# and loads nothing from outside the bundle but the system's own libraries (no Homebrew path, no
# @rpath the bundle cannot resolve, no absolute run path), and carries Qt's licences (with
# HUMMINGTIDE_REQUIRE_QT_THIRD_PARTY=1 also the third-party notices). Then the bundle's
# executable is started, once per slice (x86_64 under Rosetta), on Qt's offscreen platform and
# must answer GET /health.
#   check_distributable.sh "path/to/Hummingtide Helper.app"
# Runs on macOS (lipo, otool); exit status 1 when anything is wrong, 2 for a bad argument.
set -euo pipefail
app=${1:?usage: check_distributable.sh BUNDLE}
[[ -d "$app/Contents/MacOS" ]] || { echo "check_distributable: not a bundle: $app" >&2; exit 2; }
app=$(cd "$app" && pwd)
readonly newest_minimum=13.0
failures=0
fail() {
    echo "check_distributable: $*" >&2
    failures=$((failures + 1))
}

# True when version $1 is at most version $2.
at_most() { [[ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" == "$1" ]]; }

# Where a load path of $1 leads inside the bundle; nothing when it leads outside.
resolve() {
    local file=$1 library=$2
    case "$library" in
        @rpath/*) echo "$app/Contents/Frameworks/${library#@rpath/}" ;;
        @executable_path/*) echo "$app/Contents/MacOS/${library#@executable_path/}" ;;
        @loader_path/*) echo "$(dirname "$file")/${library#@loader_path/}" ;;
    esac
}

machos=0
while IFS= read -r -d '' file; do
    file -b "$file" | grep -q 'Mach-O' || continue
    machos=$((machos + 1))
    name=${file#"$app"/}

    archs=" $(lipo -archs "$file" 2>/dev/null || true) "
    for arch in arm64 x86_64; do
        [[ "$archs" == *" $arch "* ]] || fail "$name: no $arch slice (has:$archs)"
    done

    # LC_BUILD_VERSION's minos, or the older LC_VERSION_MIN_MACOSX's version, of every slice.
    minimums=$(otool -arch all -l "$file" | awk '
        /cmd LC_BUILD_VERSION/ { build = 1 } /cmd LC_VERSION_MIN_MACOSX/ { legacy = 1 }
        build && $1 == "minos" { print $2; build = 0 }
        legacy && $1 == "version" { print $2; legacy = 0 }')
    [[ -n "$minimums" ]] || fail "$name: says no minimum macOS"
    for minimum in $minimums; do
        at_most "$minimum" "$newest_minimum" || fail "$name: needs macOS $minimum"
    done

    # Dependency lines start with a tab; the first line of each slice names the file. A library's
    # own install name (otool -D) is listed among them, but is no load path: it is passed over.
    own_ids=$(otool -arch all -D "$file" | awk '!/:$/ { print }' | sort -u)
    while IFS= read -r library; do
        grep -qxF -e "$library" <<<"$own_ids" && continue
        case "$library" in
            /System/* | /usr/lib/*) ;;
            @rpath/* | @executable_path/* | @loader_path/*)
                [[ -e "$(resolve "$file" "$library")" ]] || fail "$name: $library is not in the bundle"
                ;;
            *) fail "$name: loads $library from outside the bundle" ;;
        esac
    done < <(otool -arch all -L "$file" | awk '/^\t/ { print $1 }' | sort -u)

    while IFS= read -r path; do
        case "$path" in
            @executable_path/* | @loader_path/*) ;;
            *) fail "$name: run path $path lies outside the bundle" ;;
        esac
    done < <(otool -arch all -l "$file" | awk '/cmd LC_RPATH/ { rpath = 1 } rpath && $1 == "path" { print $2; rpath = 0 }' | sort -u)
done < <(find "$app" -type f -print0)
((machos > 0)) || fail "no Mach-O file in $app"

# Qt's licences travel with Qt's frameworks (packaging/macos/qt_notices.py).
notices="$app/Contents/Resources/Qt"
for notice in README.txt LGPL-3.0.txt GPL-3.0.txt; do
    [[ -s "$notices/$notice" ]] || fail "Contents/Resources/Qt/$notice is missing"
done
if [[ "${HUMMINGTIDE_REQUIRE_QT_THIRD_PARTY:-0}" == 1 && ! -s "$notices/THIRD-PARTY.txt" ]]; then
    fail "Contents/Resources/Qt/THIRD-PARTY.txt is missing"
fi

# Each slice opens and answers: arm64 natively, x86_64 under Rosetta, which the Apple-silicon
# images carry. No Spotify runs on the runner, so no Apple event is sent.
executable="$app/Contents/MacOS/$(/usr/libexec/PlistBuddy -c 'Print :CFBundleExecutable' "$app/Contents/Info.plist")"
answers() {
    local arch=$1 log health='' helper
    log=$(mktemp)
    QT_QPA_PLATFORM=offscreen arch "-$arch" "$executable" >"$log" 2>&1 &
    helper=$!
    for _ in $(seq 150); do
        health=$(curl -s --max-time 1 http://127.0.0.1:8375/health || true)
        [[ -n "$health" ]] && break
        kill -0 "$helper" 2>/dev/null || break
        sleep 0.2
    done
    kill "$helper" 2>/dev/null || true
    wait "$helper" 2>/dev/null || true
    if [[ "$health" != '{"status":"ok","version":1,"platform":"macos"}' ]]; then
        cat "$log" >&2
        fail "the $arch slice did not answer /health on the offscreen platform (got: ${health:-nothing})"
    fi
    rm -f "$log"
}
answers arm64
answers x86_64

if ((failures > 0)); then
    echo "check_distributable: $failures problem(s) in $machos Mach-O file(s)" >&2
    exit 1
fi
echo "check_distributable: $machos Mach-O file(s): arm64 and x86_64, macOS $newest_minimum or older, nothing loaded from outside; Qt's licences inside; /health answered by both slices"
