// The example models of scripts/run-example, written by the test model writer into the working
// folder, and what the result files of a run of each show.
//   v-catchment    overland flow on the tilted V-catchment: 90 minutes of rain on two planes that
//                  drain into a channel, then 90 minutes of recession, on 20 m cells
//   column         infiltration of rain into a 2 m column of a dry van Genuchten soil over a day
//   pumped-well    steady flow to a well pumped at 100 m^3/d in a confined aquifer, the heads held
//                  at 20 m along the far sides of the box
//   solute-column  a tracer carried up a saturated column, dispersed, sorbed and decaying
//   heat-column    warm water entering a saturated column: a thermal front, slowed and spread
//   particles-age  particles released across a saturated column 10 m wide and up it, carried to its
//                  outlet, and the age of its water
#pragma once

#include <functional>
#include <map>
#include <string>

#include "support/flowcase.h"

namespace tnw::testing {

// The examples by name: each builds its model in the state.
const std::map<std::string, std::function<CaseModel()>>& example_models();

// Writes the named example into the working folder; false for an unknown name or when writing fails.
bool write_example(const std::string& name);

// Appends to out one line per result file of the named example's run in the working folder, saying
// what it shows; false for an unknown name or when a file the example writes is missing.
bool report_example(const std::string& name, std::string& out);

}  // namespace tnw::testing
