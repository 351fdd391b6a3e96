#include "BenchEngine.h"

#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;

BenchEngine::BenchEngine()
    : backend_({{"Bench In", true}, {"Bench Out", false}}, std::size_t{1} << 16),
      engine_(backend_) {
    SetDefaultSettings();
    backend_.SetRecorderWrap(OfflineEngine::kOut, true);
}

std::size_t BenchEngine::Written() const {
    return backend_.WrittenCount(OfflineEngine::kOut);
}

void BenchEngine::RecordTimes(bool on) {
    backend_.SetRecordTimes(OfflineEngine::kOut, on);
}

}  // namespace keytrig::bench
