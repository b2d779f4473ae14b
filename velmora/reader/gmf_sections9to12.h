// Sections 9 to 12 of the general model file: flow result arrays and output sets, the transport
// block (age species, species file, sources, initial concentrations, transport boundary
// conditions) and the remaining switches with particle tracking. Each runs in both directions
// through an Archive on vr_data::igen.
#pragma once

#include <algorithm>
#include <cstdint>

#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/properties.h"
#include "velmora/model/vr_data/zones.h"

namespace tnw::generalmodelfile {

// The general model file's name after the prefix, as the sections' checks name it.
inline constexpr const char* gen_file = "o.gen";

// Property zones of the porous medium and the dual continuum together.
inline int zones_total() {
    return std::max(0, vr_data::nzones_prop + vr_data::nzones_prop_dual);
}

// A logical held as 0 or 1 in a byte array, as one l4 record.
inline void lrec(modelarchive::Archive& ar, std::uint8_t& v) {
    bool b = v != 0;
    ar.rec(b);
    v = b;
}

// Flow result arrays, the sparse system arrays, CSV and flux outputs, fluid-volume slices, zoned
// and soil water balances, exchange-flux node sets, fluid volumes, first transport switches.
void section9(modelarchive::Archive& ar);
// Travel-time and life-expectancy switches with the age species, production elements.
void section10(modelarchive::Archive& ar);
// Transport zone properties and the species file, then sources, initial concentrations, the
// transport boundary conditions, the grid-type code and the biogeochemistry input.
void section11(modelarchive::Archive& ar);
// Zoned overrides, primary-variable switching, stored velocity fields, auto-save and restart,
// water volumes, analysis switches, particle tracking, defined transient flow, topography.
void section12(modelarchive::Archive& ar);

// The part of section 11 before the zero-order sources (zone properties, species file) and the
// part from the zero-order sources on; section11 runs both.
void section11_species(modelarchive::Archive& ar);
void section11_sources_and_bc(modelarchive::Archive& ar);

}  // namespace tnw::generalmodelfile
