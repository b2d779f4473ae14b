// General utilities: counters in file names, the problem prefix and system services, table
// interpolation, searches and sorts, and small geometry.
#pragma once

#include "tnwcommon/utils/utils_geometry.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "tnwcommon/utils/utils_system.h"
#include "tnwcommon/utils/utils_text.h"
