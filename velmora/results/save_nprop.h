// Nodal result files of the output times: one group of result arrays per call, each array to its
// own binary array file named after its output counter and listed in the output-file catalogue.
#pragma once

#include <string>
#include <string_view>

#include "velmora/results/headvalues.h"

namespace tnw::save_nprop {

// Writes the files of the group chosen by selector (vr_data::nprop_head, nprop_saturation,
// concentration, ...); a selector without a group writes nothing. first..last are the positions
// the concentration and chemical-component groups copy, species their species or component
// number; timetext (80 characters) is the description of every file written.
void save_nprop(int first, int last, int selector, std::string_view timetext, int species = 0);

// Solute exchange between the porous medium and the dual continuum at dual node j for species isp:
// the species' block when the transport assembly keeps one per species, the single block otherwise.
double solute_exchange(int isp, int j);

}  // namespace tnw::save_nprop
