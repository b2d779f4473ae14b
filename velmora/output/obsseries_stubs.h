// The per-step series of observation wells and interpolated observation points, called by the
// output bookkeeping after every accepted step.
#pragma once

namespace tnw {

// Flow row (or zone) of every observation well; returns at once without wells.
void writetransientobspoints();
// Concentration row (or zone) of every observation well for the mobile species `species`.
void writetransportobspoints(int species);
// One concentration line per interpolated observation point and mobile species.
void updateinterpobspointtrans();

}  // namespace tnw
