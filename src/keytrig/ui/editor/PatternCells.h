#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keytrig/model/Model.h"

namespace keytrig::ui {

// The Pattern Editor's rows: "Step ON/OFF" first, then the 17 sound parameters in
// StepParam order, as the Key Settings dialog shows them.
inline constexpr int kEditorRows = model::kStepParamCount;
inline constexpr int kStepOnRow = 0;

// The step array a row shows.
constexpr int ParamOfRow(int row) {
    return row == kStepOnRow ? model::ParamIndex(model::StepParam::StepOn) : row - 1;
}
// A row's range is 0..RowMax, the values of its Key Settings list.
int32_t RowMax(int row);
int32_t RowDefault(int row);
int32_t ClampToRow(int row, int64_t value);
bool InRowRange(int row, int32_t value);

// The names of a row's values, one per value from 0 (the Set All dialog's); empty for a
// row of numbers. A row of two names is an on/off switch.
std::span<const std::string_view> ValueNames(int row);
bool IsOnOffRow(int row);

// Whether the tick sends the row's value at this step: Audio In sends no pitch, the
// effect values go only with EffectSend on, and only ticked parameters go at all.
bool RowIsSent(const model::Model& model, const model::KeySetting& key, int row, int step);

// The steps of a stroke from one point to the next, each with its value on the straight
// line between them, the first point left out; `put` takes each step and value.
void FillStroke(int fromStep, int32_t fromValue, int toStep, int32_t toValue,
                const std::function<void(int step, int32_t value)>& put);

// A rectangle of cells: rows firstRow.. of the grid, `steps` steps, row by row.
struct CellBlock {
    int firstRow = 0;
    int rows = 0;
    int steps = 0;
    std::vector<int32_t> values;

    int32_t At(int row, int step) const {
        return values[static_cast<std::size_t>(row * steps + step)];
    }
};

// A whole key as the clipboard holds it.
struct KeyCopy {
    int32_t key = -1;  // the key it was copied from, -1 where the clipboard does not say
    int32_t bpm = 0;
    int32_t part = 0;
    int32_t steps[model::kStepParamCount][model::kStepCount] = {};
};

CellBlock CopyCells(const model::KeySetting& key, int firstRow, int lastRow, int firstStep,
                    int lastStep);
KeyCopy CopyKey(const model::KeySetting& setting, int32_t key);

// Tab-separated values, one line per row (a spreadsheet's paste), each line ending in
// a newline.
std::string CellText(const CellBlock& block);
// The cells of tab- (or space-) separated integers, a line per row; lines may differ in
// length (the missing cells are left as they are: INT32_MIN). Nothing for text that holds
// no integer or more cells than a key. Values are taken as written: the paste clamps them.
std::optional<CellBlock> ParseCellText(std::string_view text, int firstRow);

// The program's own clipboard form: a header line, then CellText.
inline constexpr const char* kCellsMimeType = "application/x-keytrig-cells";
std::string CellData(const CellBlock& block);
std::string KeyData(const KeyCopy& key);
struct ClipboardCells {
    std::optional<CellBlock> cells;
    std::optional<KeyCopy> key;
};
ClipboardCells ParseCellData(std::string_view data);

// A cell of a CellBlock that holds nothing to paste.
inline constexpr int32_t kNoCell = INT32_MIN;

}  // namespace keytrig::ui
