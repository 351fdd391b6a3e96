#include "EngineRuntime.h"

EngineRuntime engineRuntime;
