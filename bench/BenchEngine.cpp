/*
 * Runs an engine at default settings on one virtual input and one virtual output, started without
 * a timer so that the owning benchmark makes each tick; the ports exist before the engine built on
 * them.
 */
#include "BenchEngine.h"

#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;

namespace {
constexpr int kIn = 0;
constexpr int kOut = 1;
}  // namespace

BenchEngine::BenchEngine()
    : backend_({{"Bench In", true}, {"Bench Out", false}}, std::size_t{1} << 16),
      engine_(std::make_unique<Engine>(backend_)) {
    SetDefaultSettings(engine_->model);
    engine_->StartWithoutTimer(kIn, kOut);
    backend_.SetRecorderWrap(kOut, true);
}

std::size_t BenchEngine::Written() const {
    return backend_.WrittenCount(kOut);
}

void BenchEngine::RecordTimes(bool on) {
    backend_.SetRecordTimes(kOut, on);
}

}  // namespace keytrig::bench
