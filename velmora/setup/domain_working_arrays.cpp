// Working arrays of the line and surface domains, created once with their final bounds and zeroed:
// nodal lengths, leakages, fluid masses and solute exchange of wells, tiles and channels, element
// water volumes of the porous medium and the overland domain, and the overland flow rates.
#include "velmora/setup/domain_working_arrays.h"

#include <algorithm>
#include <initializer_list>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// A group of arrays allocated in order over one unknown block; the first failure skips the rest
// and goes with the group's label to the check. Every array is zeroed by its allocation.
void node_group(std::initializer_list<rt::Array<double>*> arrays, int first, int last, const char* label) {
    int status = 0;
    for (rt::Array<double>* a : arrays) {
        status = a->allocate(first, last);
        if (status != 0) break;
    }
    check_alloc(status, label);
}

// The same for (unknown block, 1..nsptot) arrays; a species count below 1 gives no columns.
void species_group(std::initializer_list<rt::Array2<double>*> arrays, int first, int last,
                   const char* label) {
    int status = 0;
    for (rt::Array2<double>* a : arrays) {
        status = a->allocate(first, std::max(last, first - 1), 1, std::max(vd::nsptot, 0));
        if (status != 0) break;
    }
    check_alloc(status, label);
}

}  // namespace

void allocate_line_domain_arrays() {
    if (vd::wellsexist) {
        node_group({&vd::wellnodelength, &vd::wellnodeleakage, &vd::wellfluidmass}, vd::wellstartnunk,
                   vd::wellendnunk, "Well nodal length, leakage, fluid mass");
        if (vd::transport)
            species_group({&vd::welladvtrans, &vd::welldisptrans}, vd::wellstartnunk, vd::wellendnunk,
                          "Well solute exchange flux arrays");
    }
    if (vd::tilesexist) {
        node_group({&vd::tilenodelength, &vd::tilenodeleakage, &vd::tilefluidmass}, vd::tilestartnunk,
                   vd::tileendnunk, "Tile nodal length, leakage, fluid mass");
        if (vd::transport)
            species_group({&vd::tileadvtrans, &vd::tiledisptrans}, vd::tilestartnunk, vd::tileendnunk,
                          "Tile solute exchange flux arrays");
    }
    if (vd::channelsexist) {
        node_group({&vd::channodelength, &vd::channodeleakage, &vd::chanfluidmass, &vd::pm2chanexchflux,
                    &vd::olf2chanexchflux},
                   vd::chanstartnunk, vd::chanendnunk, "Channel nodal length, leakage, fluid mass");
        if (vd::transport) {
            species_group({&vd::chanadvtrans, &vd::chandisptrans}, vd::chanstartnunk, vd::chanendnunk,
                          "Channel solute exchange flux arrays");
            if (vd::overland_flow)
                species_group({&vd::chanolfadvtrans, &vd::chanolfdisptrans}, vd::chanstartnunk,
                              vd::chanendnunk, "Channel overland flow solute exchange flux arrays");
        }
    }
}

void allocate_element_water_volumes() {
    if (!vd::impmat) node_group({&vd::vwaterpmelem}, 1, vd::ne, "Porous media elemental water volume");
    if (vd::overland_flow) node_group({&vd::vwaterolfelem}, 1, vd::nolfe, "Overland elemental water volume");
}

void allocate_overland_flow_rates() {
    node_group({&vd::flowrateolf}, 1, std::max(vd::nnolf, vd::nnolf_shared), "Overland flow rates array");
}

}  // namespace tnw
