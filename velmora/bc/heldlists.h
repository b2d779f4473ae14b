// Held rows configured in the general model file rather than by condition records.
#pragma once
// hydrostatic_flow_bc and constrained_specified_flux are declared with the flow condition driver.
#include "velmora/bc/setbc.h"
