#include "keytrig/model/StepRecords.h"

#include <bit>
#include <cstring>

#include "keytrig/model/LittleEndian.h"

namespace keytrig::model {

namespace {

// StepParams from `first` on, one value at a time.
void DecodeParams(const std::uint8_t* records, int first, StepArrays& steps) {
    for (int s = 0; s < kStepCount; ++s) {
        const std::uint8_t* record = records + kStepRecordBytes * s;
        for (int p = first; p < kStepParamCount; ++p) {
            steps[p][s] = LoadLittleEndian32(record + 4 * p);
        }
    }
}

#if defined(__has_builtin) && __has_builtin(__builtin_shufflevector)
using Four = int32_t __attribute__((vector_size(16)));
using Two = int32_t __attribute__((vector_size(8)));

// The values of StepParams p on of four records in a row, as many as a Vector holds.
template <class Vector>
void LoadFourRecords(const std::uint8_t* block, int p, Vector (&records)[4]) {
    for (int r = 0; r < 4; ++r) {
        std::memcpy(&records[r], block + r * kStepRecordBytes + 4 * p, sizeof records[r]);
    }
}

// Columns of four steps' values, StepParam p on.
template <std::size_t N>
void StoreColumns(const Four (&columns)[N], int p, int s, StepArrays& steps) {
    for (std::size_t c = 0; c < N; ++c) {
        std::memcpy(&steps[p + c][s], &columns[c], sizeof columns[c]);
    }
}
#endif

}  // namespace

void DecodeStepRecords(const std::uint8_t* records, StepArrays& steps) {
    int first = 0;
#if defined(__has_builtin) && __has_builtin(__builtin_shufflevector)
    if constexpr (std::endian::native == std::endian::little) {
        // Loading is most of the time a preset load takes: transpose 4 x 4 blocks, four
        // records' values for four StepParams at a time, in vector registers.
        for (int s = 0; s < kStepCount; s += 4) {
            const std::uint8_t* block = records + kStepRecordBytes * s;
            for (int p = 0; p + 4 <= kStepParamCount; p += 4) {
                Four r[4];
                LoadFourRecords(block, p, r);
                const Four low01 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
                const Four high01 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
                const Four low23 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
                const Four high23 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
                const Four columns[] = {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                                        __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                                        __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
                                        __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
                StoreColumns(columns, p, s, steps);
            }
            if constexpr (kStepParamCount % 4 == 2) {
                // The last two StepParams of the four records, two values a load.
                constexpr int p = kStepParamCount - 2;
                Two t[4];
                LoadFourRecords(block, p, t);
                const Four low = __builtin_shufflevector(t[0], t[1], 0, 2, 1, 3);
                const Four high = __builtin_shufflevector(t[2], t[3], 0, 2, 1, 3);
                const Four columns[] = {__builtin_shufflevector(low, high, 0, 1, 4, 5),
                                        __builtin_shufflevector(low, high, 2, 3, 6, 7)};
                StoreColumns(columns, p, s, steps);
            }
        }
        first = kStepParamCount % 4 == 2 ? kStepParamCount : kStepParamCount / 4 * 4;
    }
#endif
    DecodeParams(records, first, steps);
}

void EncodeStepRecords(const StepArrays& steps, std::uint8_t* records) {
    for (int s = 0; s < kStepCount; ++s) {
        std::uint8_t* record = records + kStepRecordBytes * s;
        for (int p = 0; p < kStepParamCount; ++p) {
            StoreLittleEndian32(record + 4 * p, steps[p][s]);
        }
    }
}

}  // namespace keytrig::model
