#!/usr/bin/env bash
# check_man.sh PAGE PROGRAM: the page renders without a warning, and every
# option that PROGRAM --help lists is documented in it.
set -uo pipefail
page=$1 program=$2
fail=0

warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns on $page:"; echo "$warnings"; fail=1
fi
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "man -l warns on $page:"; echo "$warnings"; fail=1
    fi
fi

# No display is needed for --help.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) || {
    echo "$program --help failed"; exit 1
}
options=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
[ -n "$options" ] || { echo "no options found in $program --help"; exit 1; }
for opt in $options; do
    # In roff source every dash of an option is written \-.
    if ! grep -qF -- "${opt//-/\\-}" "$page"; then
        echo "$opt is listed by $(basename "$program") --help but not documented in $page"; fail=1
    fi
done
exit $fail
