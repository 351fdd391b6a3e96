#pragma once

#include <cstddef>
#include <cstdint>

#include "keytrig/model/StepParam.h"

namespace keytrig::model {

// A key's steps as a preset file holds them: 64 records, step 0 first, each the 18
// StepParam values as little-endian 32-bit integers. The model keeps the transpose,
// steps[StepParam][step].
inline constexpr std::size_t kStepRecordBytes = 4 * kStepParamCount;
inline constexpr std::size_t kStepRecordsBytes = kStepCount * kStepRecordBytes;

using StepArrays = int32_t[kStepParamCount][kStepCount];

void DecodeStepRecords(const std::uint8_t* records, StepArrays& steps);
void EncodeStepRecords(const StepArrays& steps, std::uint8_t* records);

}  // namespace keytrig::model
