#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR GUI ICON_SIZES: installs the build into
# a scratch prefix and checks that every file lands where a desktop and man(1)
# look for it.
set -uo pipefail
build=$1 src=$2 gui=$3 sizes=$4
root=$(mktemp -d); trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null || { echo "cmake --install failed"; exit 1; }
share=$root/usr/share
fail=0
has() { [ -f "$1" ] || { echo "missing: ${1#$root}"; fail=1; }; }
on() { case $1 in ON|on|TRUE|true|1|YES|yes) return 0 ;; esac; return 1; }

has "$root/usr/bin/quillmark-calc"
has "$share/doc/quillmark/copyright"
has "$share/doc/quillmark/changelog.gz"
has "$share/quillmark/help/htmlfiles/tonestack.htm"
pages=(quillmark-calc)
if on "$gui"; then
    pages+=(quillmark)
    has "$root/usr/bin/quillmark"
    has "$share/applications/quillmark.desktop"
    has "$share/metainfo/org.example.quillmark.metainfo.xml"
    has "$share/mime/packages/quillmark.xml"
    has "$share/icons/hicolor/scalable/apps/quillmark.svg"
    for size in $sizes; do
        png=$share/icons/hicolor/${size}x${size}/apps/quillmark.png
        has "$png"
        [ -f "$png" ] || continue
        # A PNG's width and height stand big-endian at bytes 16..23.
        read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
            awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
        [ "$w" = "$size" ] && [ "$h" = "$size" ] || { echo "${png#$root} is ${w}x$h"; fail=1; }
    done
fi
for page in "${pages[@]}"; do
    gz=$share/man/man1/$page.1.gz
    has "$gz"
    [ -f "$gz" ] && ! gzip -dc "$gz" | cmp -s - "$src/packaging/man/$page.1" &&
        { echo "${gz#$root} is not packaging/man/$page.1"; fail=1; }
done

version=$("$root/usr/bin/quillmark-calc" --version) || fail=1
[ "$version" = "quillmark-calc 1.4.0.60" ] || { echo "installed quillmark-calc --version: $version"; fail=1; }
exit $fail
