#pragma once

// porttime.h has no include guard; every file includes it through this one.
#include <porttime.h>
