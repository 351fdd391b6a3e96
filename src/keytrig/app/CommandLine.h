#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keytrig::app {

// What the command line asks for: "keytrig" starts with a new document, "keytrig FILE"
// opens that preset file; the device options choose the devices and channels to start
// with.
struct CommandLineInfo {
    enum class Action {
        FileNew,
        FileOpen,     // fileName
        ShowUsage,    // -h, --help
        ShowVersion,  // --version
        Invalid,      // error says why
    };
    Action action = Action::FileNew;
    QString fileName;
    QString error;
    // --in DEV, --out DEV: a device number or a part of its name; unset: not given.
    std::optional<QString> inDevice;
    std::optional<QString> outDevice;
    int inChannel = 0;  // --in-channel N, 1..16; 0: not given
    int outChannel = 0;
    bool noDevices = false;  // --no-devices: neither the remembered devices nor channels
};

// The arguments after the program name. "--" ends the options, so a file whose name
// begins with "-" can be named after it.
CommandLineInfo ParseCommandLine(const QStringList& arguments);

// The arguments less the options that Qt's application object takes for itself
// ("-platform NAME", "-style=NAME", "--reverse" ...), so that the command line can be
// answered before that object, and with it the window system, exists. `choosesPlatform`
// tells whether one of them names the window system plug-in.
QStringList WithoutToolkitOptions(const QStringList& arguments, bool* choosesPlatform);

// The usage and the options, ending in a newline.
QString CommandLineUsage();

// "keytrig" and the project version, ending in a newline.
QString CommandLineVersion();

}  // namespace keytrig::app
