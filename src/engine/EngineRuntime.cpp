/*
 * Defines the engineRuntime object that the snapshot code saves, restores and resets.
 */
#include "EngineRuntime.h"

namespace keytrig::engine {

using namespace model;

EngineRuntime engineRuntime;

}  // namespace keytrig::engine
