/*
 * Defines the shared engine flag, initially 0, and the pass mutex.
 */
#include "keytrig/model/EngineState.h"

namespace keytrig::model {

std::atomic<int32_t> engineActive{0};
std::mutex engineLock;

}  // namespace keytrig::model
