/*
 * Defines the one engineRuntime object, which starts from its members' default values.
 */
#include "keytrig/engine/tick/EngineRuntime.h"

namespace keytrig::engine {

using namespace model;

EngineRuntime engineRuntime;

}  // namespace keytrig::engine
