// Per-step services of the fluid mass balance for the surface domains: the exchange-flux rows of
// the named overland and channel node sets, and the running maxima of the water depth.
#pragma once

#include "rt/array.h"

namespace tnw {

// One row per overland node set: time, Olf2PM (>= 0), PM2Olf (<= 0) and their sum.
void updateexchfluxolfnodesfiles();
// One row per channel node set: time, Chan2PM, PM2Chan, their sum, Chan2Olf, Olf2Chan, their sum.
void updateexchfluxchannodesfiles();

// Raise the stored maximum water depth of every overland (channel) node to its depth under the
// heads h of all unknowns; never below 0.
void updatemaxwaterdeptholf(const rt::Array<double>& h);
void updatemaxwaterdepthchan(const rt::Array<double>& h);

}  // namespace tnw
