#!/usr/bin/env bash
# CheckManPages.bash MANDIR BINDIR
# The manual pages the build made (MANDIR/man1/<program>.1.gz), one for each installed program,
# are compressed as Debian wants, render without a warning, and hold what the programs in BINDIR
# list in their --help: wmmu's usage line for each command and every option of every command,
# wendmoor-devsim's options.
set -uo pipefail
man_dir=$1
bin_dir=$2
source "$(dirname "$0")/../support/HelpText.bash"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

command -v man >/dev/null || { echo "FAIL: man is missing (package man-db; scripts/test installs it)" >&2; exit 1; }

pages=(wendmoor-mmu wmmu)
[ ! -x "$bin_dir/wendmoor-devsim" ] || pages+=(wendmoor-devsim)
for page in "${pages[@]}"; do
    file=$man_dir/man1/$page.1.gz
    if [ ! -f "$file" ]; then
        fail "no manual page $file"
        continue
    fi
    # Compressed as Debian wants: the highest level (XFL 2 in the gzip header), no name, no time.
    header=$(od -An -tu1 -N10 "$file" | tr -s ' ')
    [[ $header == " 31 139 8 0 0 0 0 0 2 3" ]] || fail "$page.1.gz was not made with gzip -9n: header$header"
    # As lintian renders it.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $page.1.gz:"$'\n'"$warnings"
    # The name line as man's index (and lintian) reads it: "name - what it is".
    lexgrog "$file" | grep -q ": \"$page - " || fail "$page.1.gz: no whatis entry for $page: $(lexgrog "$file")"
done

# plain PAGE: the rendered text, wide enough that no line wraps, each line without its indent.
plain() { LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$1" 2>/dev/null | col -bx | sed -E 's/^ +//; s/ +$//'; }

# has_line TEXT LINE [grep options]: TEXT holds LINE, whole.
has_line() { grep -qxF "${@:3}" -- "$2" <<<"$1"; }

# wmmu: a synopsis line for each usage line, an entry for each option.
wmmu_page=$(plain "$man_dir/man1/wmmu.1.gz")
has_line "$wmmu_page" "$(help_usage "$bin_dir/wmmu")" || fail "wmmu.1: no synopsis \"$(help_usage "$bin_dir/wmmu")\""
mapfile -t commands < <(help_commands "$bin_dir/wmmu")
[ ${#commands[@]} -ge 7 ] || fail "wmmu --help lists ${#commands[@]} commands"
options_checked=0
for command in "${commands[@]}"; do
    read -ra words <<<"$command"
    usage=$(help_usage "$bin_dir/wmmu" "${words[@]}")
    has_line "$wmmu_page" "$usage" || fail "wmmu.1: no synopsis \"$usage\" (wmmu $command --help)"
    while IFS= read -r option; do
        entry=${option//[<>]/}
        has_line "$wmmu_page" "$entry" || fail "wmmu.1: no entry \"$entry\" under OPTIONS (wmmu $command --help)"
        options_checked=$((options_checked + 1))
    done < <(help_options "$bin_dir/wmmu" "${words[@]}")
done
[ $options_checked -ge 20 ] || fail "only $options_checked options of wmmu's commands found in their --help"

# wendmoor-devsim: an entry for each option (its help names the values in lower case).
if [ -x "$bin_dir/wendmoor-devsim" ]; then
    devsim_page=$(plain "$man_dir/man1/wendmoor-devsim.1.gz")
    mapfile -t options < <(help_options "$bin_dir/wendmoor-devsim")
    [ ${#options[@]} -ge 10 ] || fail "wendmoor-devsim --help lists ${#options[@]} options"
    for option in "${options[@]}"; do
        entry=${option//[<>]/}
        has_line "$devsim_page" "$entry" -i || fail "wendmoor-devsim.1: no entry \"$entry\" under OPTIONS"
    done
fi

if [ $failures -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "${#pages[@]} manual pages render without a warning and hold what --help lists"
