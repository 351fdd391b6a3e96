/*
 * Converts a key's steps between the file's records, one per step, and the model's arrays, one per
 * StepParam: a transpose of 64 x 18 values. DecodeStepRecords has a vector path for little-endian
 * machines whose compiler offers __builtin_shufflevector; DecodeParams does whatever that path
 * left, or the whole job without it. Neither direction checks a length, so the caller provides
 * kStepRecordsBytes bytes.
 */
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
            // A record is 72 bytes, so StepParam 2 of step 1 is read from byte 72 + 8 = 80.
            steps[p][s] = LoadLittleEndian32(record + 4 * p);
        }
    }
}

}  // namespace

void DecodeStepRecords(const std::uint8_t* records, StepArrays& steps) {
    // The first StepParam still to be decoded; 0 leaves them all to DecodeParams.
    int first = 0;
#if defined(__has_builtin) && __has_builtin(__builtin_shufflevector)
    if constexpr (std::endian::native == std::endian::little) {
        // Loading is most of the time a preset load takes: transpose 4 x 4 blocks, four
        // records' values for four StepParams at a time, in vector registers.
        using Four = int32_t __attribute__((vector_size(16)));
        for (int s = 0; s < kStepCount; s += 4) {
            const std::uint8_t* block = records + kStepRecordBytes * s;
            for (int p = 0; p + 4 <= kStepParamCount; p += 4) {
                Four r0, r1, r2, r3;
                // memcpy, because the file bytes need not be aligned for a vector.
                std::memcpy(&r0, block + 4 * p, sizeof r0);
                std::memcpy(&r1, block + kStepRecordBytes + 4 * p, sizeof r1);
                std::memcpy(&r2, block + 2 * kStepRecordBytes + 4 * p, sizeof r2);
                std::memcpy(&r3, block + 3 * kStepRecordBytes + 4 * p, sizeof r3);
                // Indices 0 to 3 pick from the first operand, 4 to 7 from the second: low01 is
                // r0[0], r1[0], r0[1], r1[1].
                const Four low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
                const Four high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
                const Four low23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
                const Four high23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
                // Joining the halves gives c0 = r0[0], r1[0], r2[0], r3[0], which is StepParam p
                // for steps s to s + 3; c1 to c3 are the next three StepParams.
                const Four c0 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
                const Four c1 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
                const Four c2 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
                const Four c3 = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
                std::memcpy(&steps[p][s], &c0, sizeof c0);
                std::memcpy(&steps[p + 1][s], &c1, sizeof c1);
                std::memcpy(&steps[p + 2][s], &c2, sizeof c2);
                std::memcpy(&steps[p + 3][s], &c3, sizeof c3);
            }
            // The loop above ends at p = 16, with 16 and 17 left over. A four-value load there
            // would run 8 bytes past the record, and at step 63 past the whole buffer.
            if constexpr (kStepParamCount % 4 == 2) {
                // The last two StepParams of the four records, two values a load.
                using Two = int32_t __attribute__((vector_size(8)));
                constexpr int p = kStepParamCount - 2;
                Two t0, t1, t2, t3;
                std::memcpy(&t0, block + 4 * p, sizeof t0);
                std::memcpy(&t1, block + kStepRecordBytes + 4 * p, sizeof t1);
                std::memcpy(&t2, block + 2 * kStepRecordBytes + 4 * p, sizeof t2);
                std::memcpy(&t3, block + 3 * kStepRecordBytes + 4 * p, sizeof t3);
                // The operands have two values here, so index 2 is t1[0]; the result has the same
                // layout as low01.
                const Four low = __builtin_shufflevector(t0, t1, 0, 2, 1, 3);
                const Four high = __builtin_shufflevector(t2, t3, 0, 2, 1, 3);
                const Four c0 = __builtin_shufflevector(low, high, 0, 1, 4, 5);
                const Four c1 = __builtin_shufflevector(low, high, 2, 3, 6, 7);
                std::memcpy(&steps[p][s], &c0, sizeof c0);
                std::memcpy(&steps[p + 1][s], &c1, sizeof c1);
            }
        }
        // With 18 StepParams the remainder is 2 and all are done, so DecodeParams gets 18 and
        // loops over nothing.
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
