#!/usr/bin/env bash
# Prints the COMMANDS section of keytrig-cli(1) as a help2man include file: for every
# subcommand that `keytrig-cli --help` lists, its usage, description and options as its own
# --help gives them, so that the page follows the program's options.
#
#   cli-commands-section.sh KEYTRIG-CLI
set -euo pipefail
cli=$1

commands=$("$cli" --help | awk '/^Commands:/ { listing = 1; next }
                                listing && /^  [a-z]/ { print $1 }
                                listing && /^$/ { listing = 0 }')
[ -n "$commands" ] || { echo "$0: $cli --help lists no command" >&2; exit 1; }

# Each --help: the usage line (wrapped lines go on indented), a blank line, the description,
# then headed groups of entries. The notes at the end are left out: they are the page's own,
# from keytrig-cli --help.
echo '[COMMANDS]'
for command in $commands; do
    "$cli" "$command" --help | awk '
        function roff(text) {
            gsub(/\\/, "\\e", text)
            gsub(/-/, "\\-", text)
            sub(/^[.'\'']/, "\\\\&&", text)
            return text
        }
        function join(text, more) {
            sub(/^ +/, "", more)
            return text (text == "" ? "" : " ") more
        }
        function heading() {
            if (!headed) {
                print ".SS \"" roff(usage) "\""
                print roff(description)
                headed = 1
            }
        }
        function flush() {
            if (option != "") {
                print ".TP"
                print "\\fB" roff(option) "\\fR"
                print roff(text)
            }
            option = ""
            text = ""
        }
        /^Usage: / { usage = substr($0, 8); state = "usage"; next }
        state == "usage" && /^ / { usage = join(usage, $0); next }
        state == "usage" && /^$/ { state = "description"; next }
        /^[A-Z][A-Za-z ]*:$/ {
            heading()
            flush()
            state = $0 == "Notes:" ? "notes" : "entries"
            next
        }
        state == "description" && !/^$/ { description = join(description, $0); next }
        state != "entries" { next }
        /^$/ || /^  +-h,--help/ { flush(); next }
        /^       / { text = join(text, $0); next }
        /^  [^ ]/ {
            flush()
            line = substr($0, 3)
            if (match(line, /  +/)) {
                option = substr(line, 1, RSTART - 1)
                text = substr(line, RSTART + RLENGTH)
            } else {
                option = line
            }
            next
        }
        END { heading(); flush() }
    '
done
