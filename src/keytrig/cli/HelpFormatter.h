#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace keytrig::cli {

// The width --help wraps at: $COLUMNS when it holds a number, else the terminal's on
// standard output, else 80 (a pipe, a file, help2man); never less than kNarrowestHelp.
inline constexpr std::size_t kNarrowestHelp = 40;
std::size_t HelpWidth();

// `text` in lines of at most `width` columns, broken between words (a longer word stands
// alone); the first line goes on from column `first`, the others start `indent` spaces in.
// A '\n' in the text always breaks the line. No final newline.
std::string WrapWords(std::string_view text, std::size_t width, std::size_t first,
                      std::size_t indent);

// CLI11's help laid out as usage texts are: the usage line first, then the description,
// the positionals, options and commands, and the app's footer last, under "Notes:", as
// paragraphs ('\n' between them); every part wrapped at `width`.
class HelpFormatter final : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::size_t width);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_subcommand(const CLI::App* command) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_footer(const CLI::App* app) const override;

  private:
    // A name in the left column and its text beside it, or below it when the name is wider.
    std::string Entry(const std::string& name, const std::string& text) const;

    std::size_t width_;
};

}  // namespace keytrig::cli
