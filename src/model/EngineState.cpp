#include "EngineState.h"

std::atomic<int32_t> engineActive{0};
std::mutex engineLock;
