/*
 * Lays out CLI11's help at a chosen column width. make_help puts the page together from the other
 * make_ methods; options and subcommands both go through Entry for their two columns, and running
 * text is broken by WrapWords. The description and the footer come back either empty or ending in
 * a newline, so make_help needs to add just one '\n' to set them off with a blank line.
 */
#include "keytrig/cli/HelpFormatter.h"

#include <algorithm>
#include <cstdlib>

#include "keytrig/platform/Terminal.h"

namespace keytrig::cli {

namespace {

// Columns a word takes: UTF-8 continuation bytes take none.
std::size_t Columns(std::string_view word) {
    return static_cast<std::size_t>(
        std::count_if(word.begin(), word.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Takes off every newline at the end, not just one, so that callers can add back exactly one.
std::string WithoutFinalNewline(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::size_t HelpWidth() {
    std::size_t width = 80;
    const char* columns = std::getenv("COLUMNS");
    char* end = nullptr;
    const long fromEnvironment = columns != nullptr ? std::strtol(columns, &end, 10) : 0;
    // `end` is read only when COLUMNS is set, since strtol has filled it in only then. Text after
    // the number, as in "100x", a zero or a negative number makes the variable count for nothing,
    // and the terminal is asked instead.
    if (columns != nullptr && *columns != '\0' && *end == '\0' && fromEnvironment > 0) {
        width = static_cast<std::size_t>(fromEnvironment);
    } else if (const int terminal = platform::StandardOutputColumns(); terminal > 0) {
        width = static_cast<std::size_t>(terminal);
    }
    // The floor holds for both sources: COLUMNS=20 still gives 40.
    return std::max(width, kNarrowestHelp);
}

std::string WrapWords(std::string_view text, std::size_t width, std::size_t first,
                      std::size_t indent) {
    std::string out;
    std::size_t column = first;
    bool lineStart = true;  // nothing of the text on this line yet
    const auto newLine = [&] {
        out += '\n';
        out.append(indent, ' ');
        column = indent;
        lineStart = true;
    };
    // When no space or newline is left, min turns npos into the end of the text; `at` then becomes
    // size + 1, which ends the loop. Runs of spaces give empty words, which are skipped, so they
    // shrink to a single space.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!word.empty()) {
            const std::size_t gap = lineStart ? 0 : 1;
            // At width 40 and column 35, a word of 4 columns still fits (35 + 1 + 4 = 40) and one
            // of 5 moves down. Without the test against `indent`, a word too long for any line
            // would leave an empty line above it.
            if (column > indent && column + gap + Columns(word) > width) {
                newLine();
            } else if (gap != 0) {
                out += ' ';
                ++column;
            }
            out += word;
            column += Columns(word);
            lineStart = false;
        }
        if (end < text.size() && text[end] == '\n') {
            newLine();
        }
        at = end + 1;
    }
    return out;
}

HelpFormatter::HelpFormatter(std::size_t width) : width_(width) {
    // The left column reaches its limit of 30 at a width of 80; at the narrowest width, 40, it is
    // 15.
    column_width(std::min<std::size_t>(30, width * 3 / 8));
}

std::string HelpFormatter::Entry(const std::string& name, const std::string& text) const {
    const std::size_t column = get_column_width();
    std::string out = "  " + name;
    if (!text.empty()) {
        // At least two spaces between the columns, which is how a reader (and the manual
        // page's script) tells them apart.
        if (Columns(out) + 2 > column) {
            // With a column of 30, a name of 26 columns still shares the line with its text, and
            // one of 27 sends the text to the next line.
            out += '\n';
            out.append(column, ' ');
        } else {
            out.append(column - Columns(out), ' ');
        }
        out += WrapWords(text, width_, column, column);
    }
    return out + '\n';
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
    return Entry(make_option_name(option, positional) + make_option_opts(option),
                 make_option_desc(option));
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
    return Entry(command->get_display_name(true), command->get_description());
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    // The base class is named outright, because a plain call would come back to this override
    // without end.
    const std::string description = WithoutFinalNewline(Formatter::make_description(app));
    return description.empty() ? "" : WrapWords(description, width_, 0, 0) + '\n';
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    const std::string usage = WithoutFinalNewline(Formatter::make_usage(app, std::move(name)));
    // The 2 covers the colon and the space after the label, so with the label "Usage" further
    // lines start 7 columns in, under the program's name.
    return WrapWords(usage, width_, 0, get_label("Usage").size() + 2) + '\n';
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string footer = WithoutFinalNewline(app->get_footer());
    if (footer.empty()) {
        return "";
    }
    std::string out = "Notes:\n";
    for (std::size_t at = 0; at < footer.size();) {
        const std::size_t end = std::min(footer.find('\n', at), footer.size());
        if (at > 0) {
            out += '\n';
        }
        // The two spaces are already written, so the first line goes on from column 2 and the
        // others are indented to match.
        out += "  " + WrapWords(std::string_view(footer).substr(at, end - at), width_, 2, 2) + '\n';
        at = end + 1;
    }
    return out;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    // CLI11 asks for this mode when a subcommand is shown in full inside its parent's help, where
    // a usage line and notes of its own would not belong.
    if (mode == CLI::AppFormatMode::Sub) {
        return make_expanded(app);
    }
    std::string out = make_usage(app, std::move(name));
    if (const std::string description = make_description(app); !description.empty()) {
        out += '\n' + description;
    }
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    if (const std::string footer = make_footer(app); !footer.empty()) {
        out += '\n' + footer;
    }
    return out;
}

}  // namespace keytrig::cli
