/*
 * Walks the arguments once, left to right, and returns at the first one that settles the matter: a
 * help request or an error. If none does, the result is a new document, or the one file that was
 * named.
 */
#include "CommandLine.h"

CommandLineInfo ParseCommandLine(const QStringList& arguments) {
    CommandLineInfo info;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded &&
            (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            return {CommandLineInfo::Action::ShowUsage, {}, {}};
        }
        // The size test lets a lone "-" through as a file name.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return {CommandLineInfo::Action::Invalid,
                    {},
                    QStringLiteral("unknown option \"%1\"").arg(argument)};
        }
        // The action doubles as the record that a name was taken, so "a b" fails on "b". Both
        // names go into one arg call, so a "%2" inside the first is not replaced.
        if (info.action == CommandLineInfo::Action::FileOpen) {
            return {CommandLineInfo::Action::Invalid,
                    {},
                    QStringLiteral("one preset file at a time, not \"%1\" and \"%2\"")
                        .arg(info.fileName, argument)};
        }
        if (argument.isEmpty()) {
            return {CommandLineInfo::Action::Invalid, {}, QStringLiteral("an empty file name")};
        }
        info.action = CommandLineInfo::Action::FileOpen;
        info.fileName = argument;
    }
    return info;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "Usage: keytrig [PRESET-FILE]\n"
        "Starts with new key settings, or with the key settings of PRESET-FILE. While Keytrig\n"
        "runs, a second start hands PRESET-FILE to the running program and ends.\n");
}
