/*
 * Maps the editor's rows to step arrays and their ranges, and turns blocks of cells and whole keys
 * into clipboard text and back. Writing goes from CopyCells or CopyKey to CellData or KeyData,
 * which put a header line before the plain cell text. Reading goes through ParseCellData, which
 * picks the kind from that header and leaves the cells to ParseCellText. Values are not fitted to
 * their rows' ranges here, so whoever puts them into a key must clamp them.
 */
#include "keytrig/ui/editor/PatternCells.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "keytrig/resources/StepParamTexts.h"

namespace keytrig::ui {

using namespace model;

namespace {
constexpr std::string_view kCellsHeader = "cells";
constexpr std::string_view kKeyHeader = "key";
constexpr int kMaxCells = kEditorRows * kStepCount;

// A carriage return counts as space so that lines ending in CR LF read the same. A tab does not
// count, since it separates fields.
bool IsSpace(char c) {
    return c == ' ' || c == '\r';
}

// One line's fields, separated by tabs: integers, or empty for a cell to leave alone
// (kNoCell); false at anything else. A number beyond 32 bits becomes the nearest one that
// is not kNoCell.
bool ReadLine(std::string_view line, std::vector<int32_t>& values) {
    // Trailing tabs survive this, so "5" followed by a tab still gives two fields, the second one
    // empty.
    while (!line.empty() && IsSpace(line.back())) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return true;
    }
    std::size_t at = 0;
    // The limit is inclusive so that the empty field after a final tab is still counted.
    while (at <= line.size()) {
        std::size_t end = line.find('\t', at);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        std::string_view field = line.substr(at, end - at);
        while (!field.empty() && IsSpace(field.front())) {
            field.remove_prefix(1);
        }
        while (!field.empty() && IsSpace(field.back())) {
            field.remove_suffix(1);
        }
        if (field.empty()) {
            values.push_back(kNoCell);
        } else {
            int64_t value = 0;
            const auto [stop, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            // from_chars leaves value untouched on overflow, so the sign has to come from the
            // text.
            if (error == std::errc::result_out_of_range) {
                value = field.front() == '-' ? INT32_MIN : INT32_MAX;
            } else if (error != std::errc() || stop != field.data() + field.size()) {
                return false;
            }
            // INT32_MIN is kept free for kNoCell: -3000000000 becomes -2147483647, not an empty
            // cell.
            values.push_back(
                static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX)));
        }
        at = end + 1;
    }
    return true;
}

// Takes the line off the front of text, without its newline. A last line with no newline is
// returned whole and leaves text empty, which ends the caller's loop.
std::string_view NextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}
}  // namespace

std::span<const std::string_view> ValueNames(int row) {
    if (row == kStepOnRow) {
        return {};
    }
    return resources::StepParamValueNames(ParamOfRow(row));
}

bool IsOnOffRow(int row) {
    return ValueNames(row).size() == 2;
}

int32_t RowMax(int row) {
    return kStepParams[ParamOfRow(row)].maxValue;
}

int32_t RowDefault(int row) {
    return kStepParams[ParamOfRow(row)].defaultValue;
}

// The value is 64 bits wide so that a sum or difference beyond 32 bits is clamped rather than
// wrapped.
int32_t ClampToRow(int row, int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, RowMax(row)));
}

bool InRowRange(int row, int32_t value) {
    return value >= 0 && value <= RowMax(row);
}

bool RowIsSent(const Model& model, const KeySetting& key, int row, int step) {
    // Tested before the send flags, so this row counts as sent whatever is ticked.
    if (row == kStepOnRow) {
        return true;
    }
    const int p = ParamOfRow(row);
    if (model.patternSettings.sendFlags[p] != 1) {
        return false;
    }
    if (p == ParamIndex(StepParam::Pitch) && key.part == 0) {
        return false;
    }
    // EffectSend itself is not in this list: its value goes out even when it is off.
    if (p == ParamIndex(StepParam::EffectType) || p == ParamIndex(StepParam::EffectParam1) ||
        p == ParamIndex(StepParam::EffectParam2)) {
        return key.steps[ParamIndex(StepParam::EffectSend)][step] == 1;
    }
    return true;
}

void FillStroke(int fromStep, int32_t fromValue, int toStep, int32_t toValue,
                const std::function<void(int, int32_t)>& put) {
    const int distance = std::abs(toStep - fromStep);
    // A stroke within one step still puts its new value, and the division below never meets a zero
    // distance.
    if (distance == 0) {
        put(toStep, toValue);
        return;
    }
    const int direction = toStep > fromStep ? 1 : -1;
    // From step 2 at value 10 to step 5 at value 0, steps 3, 4 and 5 get 7, 3 and 0. The last step
    // gets exactly toValue, because the rounding term is smaller than distance and the division
    // drops it.
    for (int i = 1; i <= distance; ++i) {
        // Rounded to the nearest value, halves away from the start.
        const int64_t span = static_cast<int64_t>(toValue) - fromValue;
        const int64_t scaled = span * i;
        const int64_t rounded =
            (scaled >= 0 ? scaled + distance / 2 : scaled - distance / 2) / distance;
        put(fromStep + direction * i, static_cast<int32_t>(fromValue + rounded));
    }
}

// Both ends of both ranges are included. Values are stored row by row, the order that
// CellBlock::At relies on.
CellBlock CopyCells(const KeySetting& key, int firstRow, int lastRow, int firstStep, int lastStep) {
    CellBlock block;
    block.firstRow = firstRow;
    block.rows = lastRow - firstRow + 1;
    block.steps = lastStep - firstStep + 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int step = firstStep; step <= lastStep; ++step) {
            block.values.push_back(key.steps[ParamOfRow(row)][step]);
        }
    }
    return block;
}

// Leaves msPerStep out, since it follows from bpm and is worked out again when the key is pasted.
KeyCopy CopyKey(const KeySetting& setting, int32_t key) {
    KeyCopy copy;
    copy.key = key;
    copy.bpm = setting.bpm;
    copy.part = setting.part;
    std::memcpy(copy.steps, setting.steps, sizeof copy.steps);
    return copy;
}

std::string CellText(const CellBlock& block) {
    std::string text;
    for (int row = 0; row < block.rows; ++row) {
        for (int step = 0; step < block.steps; ++step) {
            if (step > 0) {
                text += '\t';
            }
            // An empty cell becomes an empty field, which ReadLine turns back into kNoCell.
            if (block.At(row, step) != kNoCell) {
                text += std::to_string(block.At(row, step));
            }
        }
        text += '\n';
    }
    return text;
}

std::optional<CellBlock> ParseCellText(std::string_view text, int firstRow) {
    std::vector<std::vector<int32_t>> lines;
    std::size_t cells = 0;
    std::size_t widest = 0;
    while (!text.empty()) {
        std::vector<int32_t> values;
        if (!ReadLine(NextLine(text), values)) {
            return std::nullopt;
        }
        // Only fields that hold a number count, so text made of tabs and blank lines is refused
        // below.
        cells += static_cast<std::size_t>(
            std::count_if(values.begin(), values.end(), [](int32_t v) { return v != kNoCell; }));
        widest = std::max(widest, values.size());
        lines.push_back(std::move(values));
    }
    // Blank lines at the end are dropped, but one between two rows stays and becomes a row of
    // empty cells.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    if (cells == 0 || lines.size() > static_cast<std::size_t>(kEditorRows) ||
        widest > static_cast<std::size_t>(kStepCount) || cells > kMaxCells) {
        return std::nullopt;
    }
    CellBlock block;
    block.firstRow = firstRow;
    block.rows = static_cast<int>(lines.size());
    block.steps = static_cast<int>(widest);
    for (const std::vector<int32_t>& line : lines) {
        for (std::size_t s = 0; s < widest; ++s) {
            // Short lines are filled up to the widest: with lines of three numbers and one number,
            // the second row gets two kNoCell cells, keeping the block rectangular for At.
            block.values.push_back(s < line.size() ? line[s] : kNoCell);
        }
    }
    return block;
}

std::string CellData(const CellBlock& block) {
    return std::string(kCellsHeader) + '\t' + std::to_string(block.firstRow) + '\n' +
           CellText(block);
}

// Writes the rows in the editor's order, Step ON/OFF first, not in the order of the step arrays;
// ParseCellData undoes this with the same ParamOfRow. Tempo 120, part 3 and key 60 give a header
// of "key", 120, 3 and 60 parted by tabs.
std::string KeyData(const KeyCopy& key) {
    CellBlock block;
    block.rows = kEditorRows;
    block.steps = kStepCount;
    for (int row = 0; row < kEditorRows; ++row) {
        block.values.insert(block.values.end(), std::begin(key.steps[ParamOfRow(row)]),
                            std::end(key.steps[ParamOfRow(row)]));
    }
    return std::string(kKeyHeader) + '\t' + std::to_string(key.bpm) + '\t' +
           std::to_string(key.part) + '\t' + std::to_string(key.key) + '\n' + CellText(block);
}

// At most one of the two results is set; both stay empty for data that does not parse.
ClipboardCells ParseCellData(std::string_view data) {
    ClipboardCells parsed;
    std::vector<int32_t> header;
    const std::string_view first = NextLine(data);
    const std::size_t tab = first.find('\t');
    const std::string_view kind = first.substr(0, tab);
    if (tab == std::string_view::npos || !ReadLine(first.substr(tab + 1), header)) {
        return parsed;
    }
    if (kind == kCellsHeader && header.size() == 1 && header[0] >= 0 && header[0] < kEditorRows) {
        parsed.cells = ParseCellText(data, header[0]);
        // Each part can be valid alone and still not fit: a block starting at the last row may
        // have only one row.
        if (parsed.cells && parsed.cells->firstRow + parsed.cells->rows > kEditorRows) {
            parsed.cells.reset();
        }
        return parsed;
    }
    // The key copied from came third later: a header without it is taken too. Both a key's
    // numbers must be there: an empty field is no part and no tempo.
    if (kind == kKeyHeader && (header.size() == 2 || header.size() == 3) &&
        header[0] != kNoCell && header[1] != kNoCell) {
        const std::optional<CellBlock> cells = ParseCellText(data, 0);
        // A key is taken whole or not at all, so a block of any other size is refused.
        if (!cells || cells->rows != kEditorRows || cells->steps != kStepCount) {
            return parsed;
        }
        KeyCopy key;
        key.bpm = header[0];
        key.part = header[1];
        // An unusable source key only loses its number; the rest of the copy is still good.
        key.key = header.size() == 3 && IsKey(header[2]) ? header[2] : -1;
        for (int row = 0; row < kEditorRows; ++row) {
            for (int step = 0; step < kStepCount; ++step) {
                const int32_t value = cells->At(row, step);
                // A whole key replaces everything, so an empty cell cannot mean "leave alone" and
                // takes the row's default.
                key.steps[ParamOfRow(row)][step] = value == kNoCell ? RowDefault(row) : value;
            }
        }
        parsed.key = key;
    }
    return parsed;
}

}  // namespace keytrig::ui
