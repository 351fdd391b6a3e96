/*
 * Turns the text of the clock options into a checked ClockChoice and copies that choice into the
 * settings the engine reads. ChooseClock settles the mode first, because whether each of the other
 * options applies depends on it, and it returns at the first refusal. ApplyClockChoice checks
 * nothing itself, so it counts on a choice that ChooseClock has let through.
 */
#include "keytrig/cli/ClockOptions.h"

#include <array>
#include <utility>

#include "keytrig/model/TempoText.h"

namespace keytrig::cli {

using namespace model;

namespace {

constexpr std::array<std::pair<const char*, ClockMode>, 3> kClockNames{{
    {"free", ClockMode::Free},
    {"internal", ClockMode::Internal},
    {"follow", ClockMode::Follow},
}};
constexpr std::array<std::pair<const char*, int32_t>, 4> kLaunchNames{{
    {"pulse", 1},
    {"16th", kPulsesPerSixteenth},
    {"beat", kPulsesPerQuarter},
    {"bar", kPulsesPerBar},
}};

// "120", "120.5": a whole number with at most one decimal, in tenths.
std::optional<int32_t> ParseTenths(const std::string& text) {
    int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow. At most 100,000 gets
        // through, and the 1,000,009 tenths that can come of it fit an int32_t.
        if (whole > 100'000) {
            return std::nullopt;
        }
    }
    // No digit at the start: an empty text, a sign, a leading space or ".5" ends here.
    if (i == 0) {
        return std::nullopt;
    }
    int64_t tenth = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Exactly one digit must follow the point and end the text, so "120." and "120.55" are
        // both refused.
        if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        tenth = text[i++] - '0';
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // "120.5" gives 120 * 10 + 5 = 1205, and "120" gives 1200.
    return static_cast<int32_t>(whole * 10 + tenth);
}

}  // namespace

Result<ClockChoice> ChooseClock(const ClockOptionText& text) {
    using R = Result<ClockChoice>;
    // Options that are not given leave their fields at the defaults set in ClockChoice.
    ClockChoice choice;
    bool known = false;
    for (const auto& [name, mode] : kClockNames) {
        if (text.clock == name) {
            choice.mode = mode;
            known = true;
        }
    }
    if (!known) {
        return R::Failure("--clock " + text.clock + ": the clock is free, internal or follow");
    }
    const bool clocked = choice.mode != ClockMode::Free;
    if (text.tempo) {
        if (choice.mode != ClockMode::Internal) {
            return R::Failure("--tempo applies only with --clock internal");
        }
        const std::optional<int32_t> tenths = ParseTenths(*text.tempo);
        if (!tenths || !IsTempoTenths(*tenths)) {
            return R::Failure("--tempo " + *text.tempo +
                              ": the tempo is 20.0 to 300.0 BPM, in steps of 0.1");
        }
        choice.tempoTenths = *tenths;
    }
    if (text.launch) {
        if (!clocked) {
            return R::Failure("--launch applies only with --clock internal or follow");
        }
        bool found = false;
        for (const auto& [name, pulses] : kLaunchNames) {
            if (*text.launch == name) {
                choice.launchPulses = pulses;
                found = true;
            }
        }
        if (!found) {
            return R::Failure("--launch " + *text.launch +
                              ": the grid is pulse, 16th, beat or bar");
        }
    }
    if (text.sendClock && !clocked) {
        return R::Failure(
            "--send-clock applies only with --clock internal or follow: under free there is no "
            "master tempo");
    }
    choice.sendClock = text.sendClock;
    if (text.smoothing) {
        if (choice.mode != ClockMode::Follow) {
            return R::Failure("--clock-smoothing applies only with --clock follow");
        }
        const std::optional<int32_t> tenths = ParseTenths(*text.smoothing);
        // The tenths parser serves here too: "3" and "3.0" both give 30, which leaves no remainder
        // and becomes 3 ms, while "2.5" gives 25 and is refused.
        if (!tenths || *tenths % 10 != 0 || !IsClockSmoothing(*tenths / 10)) {
            return R::Failure("--clock-smoothing " + *text.smoothing +
                              ": the smoothing is 0 to 5 ms, in whole milliseconds");
        }
        choice.smoothingMs = *tenths / 10;
    }
    return choice;
}

void ApplyClockChoice(const ClockChoice& choice, ClockSettings& settings) {
    settings.tempoTenths = choice.tempoTenths;
    settings.launchPulses = choice.launchPulses;
    settings.sendClock = choice.sendClock ? 1 : 0;
    settings.smoothingMs = choice.smoothingMs;
    settings.mode = ClockModeValue(choice.mode);
}

}  // namespace keytrig::cli
