// Time-series files of chosen nodes opened at set-up: the CSV flux files of named node sets, the
// flux-at-node files with the element velocity listings of the 1-D domains, and the exchange-flux
// files of named overland and channel node sets.
#pragma once

#include <string>

namespace tnw::openfilesmod {

// Column line of the CSV flux files; with conc true continued by the concentration columns of the
// mass-flux files.
std::string csvfluxcolumns(bool conc);
// "o.flux_node." per set with its row buffer and, in transport runs, "o.mass_flux_node." per set
// and mobile species.
void opencsvfluxnodefiles();
// "o.flu", "o.flu_sg", "o.flu_b", "o.wvo", "o.tvo", "o.cvo", each under its switch; created anew
// on every run with its header.
void openfluxnodefiles();

}  // namespace tnw::openfilesmod

namespace tnw {

// Fluid-exchange file with its row buffer per overland node set and, in transport runs, the
// mass-exchange file per set and mobile species.
void openexchfluxolfnodesfiles();
// Fluid-exchange file with its row buffer per channel node set.
void openexchfluxchannodesfiles();

}  // namespace tnw
