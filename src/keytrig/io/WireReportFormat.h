#pragma once

#include <cstdint>
#include <string>

#include "keytrig/engine/offline/WireLoad.h"

namespace keytrig::io {

// The wire load report of the analyze command. Steps are numbered 1..64, as in the menus;
// startStep and endStep are the model's (0-based) range the report was made for.
std::string FormatWireReportText(const engine::WireReport& report, int32_t startStep,
                                 int32_t endStep);
std::string FormatWireReportJson(const engine::WireReport& report, int32_t startStep,
                                 int32_t endStep);

}  // namespace keytrig::io
