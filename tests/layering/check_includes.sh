#!/bin/bash
# The core folders build on one another in one order: a file may include its
# own folder and those before it, never one after it.
#   check_includes.sh SOURCE_DIR
set -u
root=$1
order=(model circuit calc doc history workspace audio ui plot app)
rank() {
    local i
    for i in "${!order[@]}"; do
        [[ ${order[$i]} == "$1" ]] && { echo "$i"; return; }
    done
    echo -1
}
allowed=()

status=0
for dir in model/core circuit/core calc doc/core history/core workspace/core audio/core app/core; do
    [[ -d $root/$dir ]] || continue
    mine=$(rank "${dir%%/*}")
    while IFS= read -r file; do
        rel=${file#"$root"/}
        while IFS= read -r included; do
            theirs=$(rank "${included%%/*}")
            ((theirs > mine)) || continue
            [[ " ${allowed[*]} " == *" $rel $included "* ]] && continue
            echo "$rel includes $included, a folder after ${dir%%/*}"
            status=1
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$root/$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
exit $status
