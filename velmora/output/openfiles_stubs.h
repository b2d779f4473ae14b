// Openers of other modules' files that the output-file opening calls, through their own headers.
#pragma once

#include "velmora/bc/et_detailed_output.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/transport/nodalmassstoragemod.h"
