#!/usr/bin/env bash
# Prints the COMMANDS section of keytrig-cli(1) as a help2man include file: for every
# subcommand that `keytrig-cli --help` lists, its usage, description and options as its own
# --help gives them, so that the page follows the program's options.
#
#   cli-commands-section.sh KEYTRIG-CLI
set -euo pipefail
cli=$1

commands=$("$cli" --help | awk '/^Subcommands:/ { listing = 1; next }
                                listing && /^  [a-z]/ { print $1 }
                                listing && /^$/ { listing = 0 }')
[ -n "$commands" ] || { echo "$0: $cli --help lists no subcommand" >&2; exit 1; }

echo '[COMMANDS]'
for command in $commands; do
    "$cli" "$command" --help | awk '
        function roff(text) {
            gsub(/\\/, "\\e", text)
            gsub(/-/, "\\-", text)
            sub(/^[.'\'']/, "\\\\&&", text)
            return text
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
        /^Usage: / {
            sub(/^Usage: /, "")
            usageSeen = 1
            print ".SS \"" roff($0) "\""
            print roff(description)
            next
        }
        !usageSeen && !/^Usage: / { description = description (description == "" ? "" : " ") $0; next }
        /^[A-Z][A-Za-z ]*:$/ || /^$/ { flush(); next }
        /^  +-h,--help/ { flush(); next }
        /^                    / { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0; next }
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
        END { flush() }
    '
done
