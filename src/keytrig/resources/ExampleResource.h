#pragma once

#include <span>
#include <string_view>

namespace keytrig::resources {

// The example presets of "File > Open Example", made for listening: item i has the
// command kExampleCommands.first + i.
struct ExamplePreset {
    std::string_view fileName;  // in the examples folder
    std::string_view name;      // the untitled document's name once it is open
    std::string_view menuText;
    std::string_view prompt;  // the status bar's prompt and, after "\n", a short name
};

std::span<const ExamplePreset> ExamplePresets();

}  // namespace keytrig::resources
