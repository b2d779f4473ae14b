// Openers of other modules' files that the output-file opening calls, through their own headers.
#pragma once

#include "velmora/bc/et_detailed_output.h"
#include "velmora/output/fluidvolumemod.h"
#include "velmora/output/polygontrackingmod.h"
#include "velmora/transport/nodalmassstoragemod.h"
