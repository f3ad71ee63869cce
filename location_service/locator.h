// The locator now lives in geodata/; this header keeps "location_service/locator.h" working for
// the parts of the service that include it.
#pragma once

#include "geodata/locator.h"
