// The boundary-node bookkeeping of the age analyses, under the name the boundary-condition balances
// include it by.
#pragma once

#include "velmora/output/traveltime_bookkeeping.h"
