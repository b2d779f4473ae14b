// The per-step concentration series of observation wells and interpolated observation points,
// called by the output bookkeeping after every accepted step of a run with transport.
#pragma once

namespace tnw {

// Concentration zone (or row) of every observation well for the mobile species `species`, and
// its "o.obc" lines with pestfiles; returns at once without wells.
void writetransportobspoints(int species);
// One concentration line per interpolated observation point and mobile species.
void updateinterpobspointtrans();

}  // namespace tnw
