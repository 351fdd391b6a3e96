/*
 * Captures a default model, altered by the caller if wanted, as an image and writes that to disk;
 * a failed save is recorded as a non-fatal test failure, so the path comes back either way.
 */
#include "SavedPreset.h"

#include <gtest/gtest.h>

#include <memory>

#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;

std::filesystem::path SavePreset(const std::filesystem::path& path,
                                 const std::function<void(Model&)>& change) {
    const auto model = std::make_unique<Model>();
    SetDefaultSettings(*model);
    if (change) {
        change(*model);
    }
    const auto image = std::make_unique<PresetImage>();
    CapturePreset(*model, *image);
    const Result<io::PresetFileDone> saved = io::SavePresetFile(*image, path);
    EXPECT_TRUE(saved) << saved.error();
    return path;
}

}  // namespace keytrig::test
