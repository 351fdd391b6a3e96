#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: "keytrig" starts with a new document, "keytrig FILE"
// opens that preset file.
struct CommandLineInfo {
    enum class Action {
        FileNew,
        FileOpen,   // fileName
        ShowUsage,  // -h, --help
        Invalid,    // error says why
    };
    Action action = Action::FileNew;
    QString fileName;
    QString error;
};

// The arguments after the program name. "--" ends the options, so a file whose name
// begins with "-" can be named after it.
CommandLineInfo ParseCommandLine(const QStringList& arguments);

// The usage line, ending in a newline.
QString CommandLineUsage();
