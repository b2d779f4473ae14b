// The running maxima of surface and channel water depth kept by the flow mass balance.
#pragma once

#include "rt/array.h"

namespace tnw {

// Raise the stored maximum water depth of every overland (channel) node to its depth under the
// heads h of all unknowns.
void updatemaxwaterdeptholf(const rt::Array<double>& h);
void updatemaxwaterdepthchan(const rt::Array<double>& h);

}  // namespace tnw
