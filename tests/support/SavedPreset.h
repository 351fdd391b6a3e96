#pragma once

#include <filesystem>
#include <functional>

#include "keytrig/model/Model.h"

namespace keytrig::test {

// A model at File New's defaults with `change` applied, saved as a preset file at `path`
// (a failure is the calling test's). Returns the path.
std::filesystem::path SavePreset(const std::filesystem::path& path,
                                 const std::function<void(model::Model&)>& change = {});

}  // namespace keytrig::test
