#!/usr/bin/env bash
# check_desktop.sh desktop|metainfo|mime PACKAGING_DIR METAINFO
set -uo pipefail
mode=$1 pkg=$2 metainfo=$3
desktop=$pkg/quillmark.desktop
mimexml=$pkg/quillmark-mime.xml
type=application/x-quillmark

need() {
    command -v "$1" >/dev/null || { echo "$1 is not installed (package $2; tools/dev installs it)"; exit 1; }
}
fail=0
check() { # message, then a test command
    local what=$1; shift
    "$@" || { echo "FAILED: $what"; fail=1; }
}

case $mode in
desktop)
    need desktop-file-validate desktop-file-utils
    # It exits 0 on mere warnings: any output fails.
    out=$(desktop-file-validate "$desktop" 2>&1); rc=$?
    [ $rc -eq 0 ] && [ -z "$out" ] || { echo "desktop-file-validate:"; echo "$out"; fail=1; }
    check "Exec passes the file" grep -qx 'Exec=quillmark %f' "$desktop"
    check "MimeType names $type" grep -qE "^MimeType=(.*;)?$type;" "$desktop"
    check "GenericName" grep -qx 'GenericName=Tone stack designer' "$desktop"
    ;;
metainfo)
    need appstreamcli appstream
    appstreamcli validate --no-net "$metainfo" || fail=1
    check "launchable is the desktop entry" grep -qF '<launchable type="desktop-id">quillmark.desktop</launchable>' "$metainfo"
    check "release is the project version" grep -qF '<release version="1.4.0.60"' "$metainfo"
    check "provides the document type" grep -qF "<mediatype>$type</mediatype>" "$metainfo"
    for shot in "$pkg"/../docs/*.png; do
        check "screenshot $(basename "$shot") listed" grep -qF "docs/$(basename "$shot")</image>" "$metainfo"
    done
    ;;
mime)
    need update-mime-database shared-mime-info
    # Compiled into a scratch database, as the package's trigger will do.
    scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
    db=$scratch/mime
    mkdir -p "$db/packages"
    cp "$mimexml" "$db/packages/quillmark.xml"
    out=$(XDG_DATA_DIRS=$scratch update-mime-database "$db" 2>&1) || { echo "$out"; exit 1; }
    [ -z "$out" ] || { echo "update-mime-database: $out"; fail=1; }
    check "*.qsf maps to $type" grep -qE "^[0-9]+:$type:\*\.qsf$" "$db/globs2"
    check "$type is a kind of text/plain" grep -qx "$type text/plain" "$db/subclasses"
    check "$type has a comment" grep -q '<comment>.\+</comment>' "$db/application/x-quillmark.xml"
    ;;
*)
    echo "unknown mode $mode"; exit 2 ;;
esac
exit $fail
