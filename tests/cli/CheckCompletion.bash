#!/usr/bin/env bash
# CheckCompletion.bash COMPLETION WMMU
# Drives wmmu's bash completion (the file installed as share/bash-completion/completions/wmmu)
# as bash does, through COMP_WORDS and COMP_CWORD, and holds what it offers to what
# "wmmu --help" and "wmmu COMMAND --help" list: the commands, each command's options, the
# values of each option that takes one, and the command's arguments.
set -uo pipefail
completion=$1
wmmu=$2
source "$(dirname "$0")/../support/HelpText.bash"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The completion runs on bash-completion's helpers, as it does when bash-completion loads it.
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -r "$bash_completion" ]; then
    echo "FAIL: $bash_completion is missing (package bash-completion; scripts/test installs it)" >&2
    exit 1
fi
source "$bash_completion"
source "$completion"
[[ $(complete -p wmmu 2>/dev/null) == "complete -F _wmmu wmmu" ]] || fail "the completion does not register _wmmu for wmmu"

# offered LINE WORD...: what the completion offers for the command line LINE, split by bash
# into WORD... (the last one the word completed, empty for a new word); one a line, sorted.
offered() {
    local line=$1
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _wmmu "$wmmu" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
# offered_words WORD...: the same for the words joined by blanks.
offered_words() { offered "$*" "$@"; }

# expect WHAT EXPECTED OFFERED: the two lists (one item a line) agree.
expect() {
    local expected offered
    expected=$(printf '%s\n' "$2" | sed '/^$/d' | LC_ALL=C sort)
    offered=$(printf '%s\n' "$3" | sed '/^$/d' | LC_ALL=C sort)
    [ "$expected" = "$offered" ] || fail "$1: expected [${expected//$'\n'/ }], offered [${offered//$'\n'/ }]"
}
lines() { printf '%s\n' "$@"; }

# Ports to offer beside the system's: virtual ports as wendmoor-devsim publishes them, links
# to a terminal device, one of them with a blank in its name.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/wendmoor-ports"
ln -s /dev/null "$XDG_RUNTIME_DIR/wendmoor-ports/testport"
ln -s /dev/null "$XDG_RUNTIME_DIR/wendmoor-ports/my port"
ports=$("$wmmu" ports | while IFS= read -r name; do printf '%q\n' "$name"; done)
grep -qx 'testport' <<<"$ports" && grep -qxF 'my\ port' <<<"$ports" ||
    fail "wmmu ports does not list the test's virtual ports: [$ports]"

# Files to offer, in the folder completed in.
mkdir -p "$work/files/folder"
touch "$work/files/backup.json" "$work/files/read one.json"
cd "$work/files"
files=$(lines backup.json "read one.json" folder)

# The values the completion must offer for a value the help names so.
values_of() {
    case $1 in
        FILE) echo "$files" ;;
        NAME) echo "$ports" ;;
        GROUP) seq 1 10 ;;
        SPEED) lines 38400 19200 9600 4800 ;;
        *) return 1 ;;
    esac
}

# The commands: wmmu's first words, and the book's.
mapfile -t commands < <(help_commands "$wmmu")
[ ${#commands[@]} -ge 7 ] || fail "wmmu --help lists ${#commands[@]} commands"
expect "wmmu <Tab>" "$(printf '%s\n' "${commands[@]}" | cut -d' ' -f1 | uniq)" "$(offered_words wmmu '')"
expect "wmmu b<Tab>" book "$(offered_words wmmu b)"
expect "wmmu book <Tab>" "$(help_commands "$wmmu" book)" "$(offered_words wmmu book '')"
expect "wmmu book <Tab>, from wmmu --help" "$(printf '%s\n' "${commands[@]}" | sed -n 's/^book //p')" \
    "$(offered_words wmmu book '')"
# The program's own options, from its usage line: "[--version] [--help]".
expect "wmmu -<Tab>" "$(help_usage "$wmmu" | grep -oE '\[--?[a-z-]+\]' | tr -d '[]')" "$(offered_words wmmu -)"

for command in "${commands[@]}"; do
    read -ra words <<<"$command"
    mapfile -t options < <(help_options "$wmmu" "${words[@]}")
    [ ${#options[@]} -ge 2 ] || fail "wmmu $command --help lists ${#options[@]} options"

    # Every spelling of every option, and nothing else.
    names=$(printf '%s\n' "${options[@]}" | sed 's/ <.*//; s/, /\n/')
    expect "wmmu $command -<Tab>" "$names" "$(offered_words wmmu "${words[@]}" -)"
    expect "wmmu $command --<Tab>" "$(grep -- '^--' <<<"$names")" "$(offered_words wmmu "${words[@]}" --)"

    # Each option's value, after the option and after "--option=".
    for option in "${options[@]}"; do
        [[ $option == *"<"* ]] || continue
        value=${option##*<}
        value=${value%>}
        if ! expected=$(values_of "$value"); then
            fail "wmmu $command: no values known for <$value> ($option): give the completion and this test its kind"
            continue
        fi
        for spelling in $(sed 's/ <.*//; s/, / /' <<<"$option"); do
            expect "wmmu $command $spelling <Tab>" "$expected" "$(offered_words wmmu "${words[@]}" "$spelling" '')"
        done
        long=$(sed 's/ <.*//; s/.*, //' <<<"$option")
        expect "wmmu $command $long=<Tab>" "$expected" \
            "$(offered "wmmu $command $long=" wmmu "${words[@]}" "$long" =)"
    done

    # The words after the command: its arguments', or none.
    arguments=$(help_arguments "$wmmu" "${words[@]}")
    expected=""
    [ -z "$arguments" ] || expected=$(values_of "$arguments") || fail "wmmu $command: no values known for $arguments"
    expect "wmmu $command <Tab>" "$expected" "$(offered_words wmmu "${words[@]}" '')"
done

# Options before the command, as wmmu takes them, with their values passed over.
expect "wmmu --settings s.plist read --j<Tab>" --json "$(offered_words wmmu --settings s.plist read --j)"
expect "wmmu --settings=s.plist book <Tab>" "$(help_commands "$wmmu" book)" \
    "$(offered "wmmu --settings=s.plist book " wmmu --settings = s.plist book '')"
expect "wmmu -p testport write --group 2 --b<Tab>" --baud \
    "$(offered_words wmmu -p testport write --group 2 --b)"
# What has been typed of a value narrows it.
expect "wmmu read -p my<Tab>" 'my\ port' "$(offered_words wmmu read -p my)"
expect "wmmu read -p /dev/nul<Tab>" /dev/null "$(offered_words wmmu read -p /dev/nul)"
expect "wmmu write --group 1<Tab>" "$(lines 1 10)" "$(offered_words wmmu write --group 1)"
expect "wmmu detect --baud 9<Tab>" 9600 "$(offered_words wmmu detect --baud 9)"
expect "wmmu book import r<Tab>" "read one.json" "$(offered_words wmmu book import r)"

if [ $failures -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "the completion offers what wmmu --help lists for ${#commands[@]} commands"
