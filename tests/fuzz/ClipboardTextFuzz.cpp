// Any text pasted into the Pattern Editor: as a spreadsheet's cells (ParseCellText) and as
// the program's own clipboard form (ParseCellData). The first byte chooses the row the
// cells land on. Checks: no crash; a block fits the grid (at most every row and step of a
// key, from its row on for the program's own form) and holds a value for each of its cells;
// what is read, written again and read back, gives the same cells; a whole key read back
// from the text written of it is that key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "keytrig/ui/editor/PatternCells.h"

namespace keytrig::test {

using namespace model;
using namespace ui;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckBlock(const CellBlock& block, int firstRow) {
    Require(block.firstRow == firstRow);
    Require(block.rows >= 1 && block.rows <= kEditorRows);
    Require(block.steps >= 1 && block.steps <= kStepCount);
    Require(block.values.size() == static_cast<std::size_t>(block.rows * block.steps));
}

// The cells written as text and read back: each cell with a value is where it was.
void CheckWrittenBack(const CellBlock& block) {
    const std::optional<CellBlock> again = ParseCellText(CellText(block), block.firstRow);
    Require(again.has_value());
    for (int row = 0; row < block.rows; ++row) {
        for (int step = 0; step < block.steps; ++step) {
            const int32_t value = block.At(row, step);
            if (value == kNoCell) {
                continue;
            }
            Require(row < again->rows && step < again->steps && again->At(row, step) == value);
        }
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int firstRow = data[0] % kEditorRows;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const std::optional<CellBlock> block = ParseCellText(text, firstRow)) {
        CheckBlock(*block, firstRow);
        CheckWrittenBack(*block);
    }
    const ClipboardCells own = ParseCellData(text);
    if (own.cells) {
        CheckBlock(*own.cells, own.cells->firstRow);
        Require(own.cells->firstRow + own.cells->rows <= kEditorRows);
        CheckWrittenBack(*own.cells);
    }
    if (own.key) {
        const ClipboardCells again = ParseCellData(KeyData(*own.key));
        Require(again.key && again.key->bpm == own.key->bpm && again.key->part == own.key->part &&
                std::memcmp(again.key->steps, own.key->steps, sizeof own.key->steps) == 0);
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
