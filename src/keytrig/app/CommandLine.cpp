/*
 * Turns the command line into a CommandLineInfo in one pass from left to right, and supplies the
 * usage and version texts. ParseCommandLine refuses Qt's own options as unknown, so a list that
 * still holds them must go through WithoutToolkitOptions first. A device option either carries its
 * value after "=" or leaves awaitingValue set for the next argument. The first error, --help or
 * --version ends the pass, so whichever stands earlier wins.
 */
#include "keytrig/app/CommandLine.h"

#include <string_view>
#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::app {

using namespace model;

namespace {
// Where the value of a device option goes; nullptr for the other options.
struct DeviceOption {
    const char* name;
    // In each row of kDeviceOptions one of the two member pointers is set, and TakeOptionValue
    // tells by it whether the value is a device text or a channel number.
    std::optional<QString> CommandLineInfo::*device;
    int CommandLineInfo::*channel;
};
constexpr DeviceOption kDeviceOptions[] = {
    {"--in", &CommandLineInfo::inDevice, nullptr},
    {"--out", &CommandLineInfo::outDevice, nullptr},
    {"--in-channel", nullptr, &CommandLineInfo::inChannel},
    {"--out-channel", nullptr, &CommandLineInfo::outChannel},
};

// inlineValue is written only for the "=" form. The "=" has to follow the name directly, so
// "--in-channel=3" is not taken for "--in"; "--in=a=b" gives "a=b", as only the first "=" divides.
const DeviceOption* FindDeviceOption(const QString& argument, QString* inlineValue) {
    for (const DeviceOption& option : kDeviceOptions) {
        const QLatin1String name(option.name);
        if (argument == name) {
            return &option;
        }
        if (argument.startsWith(name + QLatin1Char('='))) {
            *inlineValue = argument.mid(name.size() + 1);
            return &option;
        }
    }
    return nullptr;
}

// An empty error when the value is taken.
QString TakeOptionValue(const DeviceOption& option, const QString& value, CommandLineInfo& info) {
    // A device text is stored as it is, even when empty; nothing here looks for the device.
    if (option.device != nullptr) {
        info.*option.device = value;
        return {};
    }
    bool ok = false;
    const int channel = value.toInt(&ok);
    if (!ok || !IsChannel(channel)) {
        return QStringLiteral("%1 takes a channel 1 to 16, not \"%2\"")
            .arg(QLatin1String(option.name), value);
    }
    info.*option.channel = channel;
    return {};
}

// The options Qt's application object removes from the command line (Qt 6.4: the GUI
// application's, the X11 plug-in's and the widget application's), with one dash or two.
struct ToolkitOption {
    const char* name;  // without the dashes
    bool takesValue;   // the next argument, or "=VALUE" where inlineValue says so
    bool inlineValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"geometry", true, false},
    {"qwindowtitle", true, false},
    {"title", true, false},
    {"qwindowicon", true, false},
    {"icon", true, false},
    {"display", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", false, true},
    {"reverse", false, false},
    {"testability", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"widgetcount", false, false},
};

// The option an argument is, and whether its value follows as the next argument.
const ToolkitOption* FindToolkitOption(const QString& argument, bool* valueFollows) {
    if (!argument.startsWith(QLatin1Char('-'))) {
        return nullptr;
    }
    // "-style" and "--style" both become "style". A lone "-" leaves an empty text, which matches
    // no entry.
    const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const ToolkitOption& option : kToolkitOptions) {
        const QLatin1String name(option.name);
        // "-style fusion" matches here and its value follows; "-style=fusion" matches below and
        // brings it along. "-platform=x" matches neither, since that entry has no inline form, and
        // so stays in the list.
        if (bare == name) {
            *valueFollows = option.takesValue;
            return &option;
        }
        if (option.inlineValue && bare.startsWith(name + QLatin1Char('='))) {
            *valueFollows = false;
            return &option;
        }
    }
    return nullptr;
}

CommandLineInfo Invalid(QString error) {
    // Starts from a fresh object, so an error carries none of the options read before it.
    CommandLineInfo info;
    info.action = CommandLineInfo::Action::Invalid;
    info.error = std::move(error);
    return info;
}
}  // namespace

CommandLineInfo ParseCommandLine(const QStringList& arguments) {
    CommandLineInfo info;
    bool optionsEnded = false;
    const DeviceOption* awaitingValue = nullptr;
    for (const QString& argument : arguments) {
        // Tested before everything else, so a value may look like an option: "--in --version"
        // makes "--version" the device name.
        if (awaitingValue != nullptr) {
            if (QString error = TakeOptionValue(*awaitingValue, argument, info); !error.isEmpty()) {
                return Invalid(error);
            }
            awaitingValue = nullptr;
            continue;
        }
        if (!optionsEnded && argument == QLatin1String("--no-devices")) {
            info.noDevices = true;
            continue;
        }
        QString inlineValue;
        if (const DeviceOption* option =
                optionsEnded ? nullptr : FindDeviceOption(argument, &inlineValue)) {
            // No option name holds a "=", so finding one means the value came inline.
            // "--in-channel=" has an empty value, which fails as a channel; it does not take the
            // next argument.
            if (argument.contains(QLatin1Char('='))) {
                if (QString error = TakeOptionValue(*option, inlineValue, info); !error.isEmpty()) {
                    return Invalid(error);
                }
            } else {
                awaitingValue = option;
            }
            continue;
        }
        // Only the first "--" is dropped; a later one counts as a file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded &&
            (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            // Whatever was read before is dropped and later arguments are not checked, so "--help
            // --bogus" still shows the usage.
            return {CommandLineInfo::Action::ShowUsage, {}, {}};
        }
        if (!optionsEnded && argument == QLatin1String("--version")) {
            return {CommandLineInfo::Action::ShowVersion, {}, {}};
        }
        // A lone "-" is let through here and counts as a file name.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return Invalid(QStringLiteral("unknown option \"%1\"").arg(argument));
        }
        // The first file name turns action to FileOpen, so finding it here means this argument is
        // a second one.
        if (info.action == CommandLineInfo::Action::FileOpen) {
            return Invalid(QStringLiteral("one preset file at a time, not \"%1\" and \"%2\"")
                               .arg(info.fileName, argument));
        }
        if (argument.isEmpty()) {
            return Invalid(QStringLiteral("an empty file name"));
        }
        info.action = CommandLineInfo::Action::FileOpen;
        info.fileName = argument;
    }
    // The list ended right after an option such as "--in".
    if (awaitingValue != nullptr) {
        return Invalid(QStringLiteral("%1 needs a value").arg(QLatin1String(awaitingValue->name)));
    }
    return info;
}

// For example, "-platform offscreen a.x" keeps "a.x" and sets choosesPlatform. Options not in the
// toolkit table are kept for ParseCommandLine to judge.
QStringList WithoutToolkitOptions(const QStringList& arguments, bool* choosesPlatform) {
    *choosesPlatform = false;
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            kept.append(arguments.mid(i));  // what follows is never an option of ours
            break;
        }
        bool valueFollows = false;
        const ToolkitOption* option = FindToolkitOption(argument, &valueFollows);
        if (option == nullptr) {
            kept.append(argument);
            continue;
        }
        // string_view compares the text, where == on two char pointers would compare addresses.
        // Neither platformtheme nor platformpluginpath counts as a choice of platform.
        if (std::string_view(option->name) == "platform") {
            *choosesPlatform = true;
        }
        // Skips the value as well. With the option last in the list, i moves past the end and the
        // loop ends.
        if (valueFollows) {
            ++i;
        }
    }
    return kept;
}

// Fixed text, not built from the option table: a new option has to be added here by hand.
QString CommandLineUsage() {
    return QStringLiteral(
        "Usage: keytrig [OPTION]... [PRESET-FILE]\n"
        "Starts with new key settings, or with the key settings of PRESET-FILE. While Keytrig\n"
        "runs, a second start hands PRESET-FILE to the running program and ends.\n"
        "\n"
        "Keytrig starts with the devices and channels last chosen in its menus, where a\n"
        "device of that name is there; the device options choose others. To hear something\n"
        "at once, open one of the example presets under File > Open Example.\n"
        "\n"
        "A start that cannot go on says why on standard error, and in a message box where\n"
        "one can be seen, and ends without showing its window. --help and --version need no\n"
        "display; without one (DISPLAY and WAYLAND_DISPLAY unset) Keytrig checks its\n"
        "command line, device options and PRESET-FILE, then ends with exit code 1.\n"
        "\n"
        "Options:\n"
        "  --in DEV, --out DEV   MIDI input or output: a device number or a unique part of\n"
        "                        its name, or jack:PORT for a JACK port (keytrig-cli\n"
        "                        devices lists them)\n"
        "  --in-channel N        MIDI input channel, 1 to 16\n"
        "  --out-channel N       MIDI output channel, 1 to 16\n"
        "  --no-devices          start with no device and channel 1, as on a first start\n"
        "  -h, --help            print this help and exit\n"
        "  --version             print the version and exit\n"
        "  --                    end the options: a PRESET-FILE whose name begins with \"-\"\n"
        "                        follows\n");
}

// Ends with a newline like the usage text, so both can be printed as they are.
QString CommandLineVersion() {
    return QStringLiteral("keytrig %1\n").arg(QLatin1String(kKeytrigVersion));
}

}  // namespace keytrig::app
