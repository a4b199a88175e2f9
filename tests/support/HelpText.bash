# What a program's --help lists, for the tests that hold the manual pages and the completion
# to it. Sourced, not run. Each function prints one item a line.

# help_commands PROGRAM [WORDS...]: the commands under "Commands:" of "PROGRAM WORDS... --help"
# ("ports", "book show", ...).
help_commands() {
    "$@" --help | sed -n '/^Commands:$/,/^$/p' | sed -nE 's/^  ([a-z]+( [a-z]+)?)( {2,}.*)?$/\1/p'
}

# help_options PROGRAM [WORDS...]: the options of "PROGRAM WORDS... --help" as it spells them,
# "-p, --port <NAME>".
help_options() {
    "$@" --help | sed -nE 's/^  (-[^ ,]+(, -[^ ]+)?( <[^>]+>)?)( {2,}.*)?$/\1/p'
}

# help_arguments PROGRAM [WORDS...]: the arguments under "Arguments:" ("FILE").
help_arguments() {
    "$@" --help | sed -n '/^Arguments:$/,/^$/p' | sed -nE 's/^  ([A-Z]+)( {2,}.*)?$/\1/p'
}

# help_usage PROGRAM [WORDS...]: the usage line, without "Usage: " and trailing blanks.
help_usage() {
    "$@" --help | sed -nE '1s/^Usage: (.*[^ ]) *$/\1/p'
}
