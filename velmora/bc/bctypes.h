// The boundary-condition types, named once: the code of each in the boundary-condition file (kept
// as the files have it), its name in code (bct::), its display name, the equation it belongs to,
// the nodal flux array it feeds (qbc_head makes it a held-head type) and whether it can make a
// particle sink. A new type is a row here.
#pragma once

#include <array>
#include <string_view>

#include "rt/array.h"
#include "velmora/model/vr_data/bc.h"

// Type codes of the boundary-condition file; switches over bc_data::bc_type use these names.
namespace tnw::bct {
inline constexpr int head = 1;
inline constexpr int headequalselevation = 2;
inline constexpr int headequalsinitial = 3;
inline constexpr int seepage = 4;
inline constexpr int flux = 10;
inline constexpr int fluxnodal = 11;
inline constexpr int rain = 12;
inline constexpr int freedrainage = 13;
inline constexpr int simpleriver = 14;
inline constexpr int simpledrain = 15;
inline constexpr int seepagenode = 16;
inline constexpr int fluidtransfer = 17;
inline constexpr int criticaldepth = 20;
inline constexpr int zerodepthgradient = 21;
inline constexpr int potentialet = 22;
inline constexpr int criticaldepthchan = 23;
inline constexpr int zerodepthgradientchan = 24;
inline constexpr int snowmelt = 25;
inline constexpr int fluxnodaloutlet = 26;
inline constexpr int rainsnowmelt = 27;
inline constexpr int reservoir = 28;
inline constexpr int headtnw = 29;
inline constexpr int fluxtnw = 30;
inline constexpr int makeupwater = 31;
inline constexpr int headvstatic = 32;
inline constexpr int fluxnodalpressure = 33;
inline constexpr int nodalmassflux = 34;
inline constexpr int specifiedheatflux = 35;
inline constexpr int tunnel = 36;
inline constexpr int irrigation = 37;
inline constexpr int nodalmassfluxconc = 38;
inline constexpr int reservoirspillway = 39;
inline constexpr int pressurehead = 40;
inline constexpr int uniformmassremoval = 41;
}  // namespace tnw::bct

namespace tnw::bc_data {

// One row of the type table.
struct bctypeinfo {
    int code;
    // Display name (bctypetostring, messages).
    std::string_view name;
    // 1 flow, 2 solute or heat transport: the equation whose plot and CSV files show the flux.
    int equation;
    // Nodal flux array over the global unknowns that the type's application fills.
    rt::Array<double>* flux;
    // Whether the particle tracker takes a node of the type's list as a sink (tagsink). The
    // tracker's list is narrower than the flux arrays on purpose: snowmelt, rain and snowmelt and
    // makeup water only supply water, and the head and flux taken from another run and head
    // vertical static are left out of its exits too, while plotting (plotbc) shows the flux of
    // every type. Keep the two columns apart: deriving `sink` from `flux` would end particles there.
    bool sink;
};

// Every type the boundary-condition file may name, in code order; the reader refuses any other code.
inline constexpr std::array<bctypeinfo, 34> bctypetable = {{
    {bct::head, "Head", 1, &vr_data::qbc_head, true},
    {bct::headequalselevation, "Head equals elevation", 1, &vr_data::qbc_head, true},
    {bct::headequalsinitial, "Head equals initial", 1, &vr_data::qbc_head, true},
    {bct::seepage, "Seepage", 1, &vr_data::qbc_seepage, true},
    {bct::flux, "Flux", 1, &vr_data::qbc_flux, true},
    {bct::fluxnodal, "Flux nodal", 1, &vr_data::qbc_fluxnodal, true},
    {bct::rain, "Rain", 1, &vr_data::qbc_flux, true},
    {bct::freedrainage, "Free drainage", 1, &vr_data::qbc_freedrainage, true},
    {bct::simpleriver, "Simple river", 1, &vr_data::qbc_simpleriver, true},
    {bct::simpledrain, "Simple drain", 1, &vr_data::qbc_simpledrain, true},
    {bct::seepagenode, "Seepage node", 1, &vr_data::qbc_seepagenode, true},
    {bct::fluidtransfer, "Fluid transfer", 1, &vr_data::qbc_fluidtransfer, true},
    {bct::criticaldepth, "Critical depth", 1, &vr_data::qbc_criticaldepth, true},
    {bct::zerodepthgradient, "Zero-depth gradient", 1, &vr_data::qbc_zerodepthgradient, true},
    {bct::potentialet, "Potential evapotranspiration", 1, &vr_data::qbc_potentialet, true},
    {bct::criticaldepthchan, "Channel critical depth", 1, &vr_data::qbc_criticaldepthchan, true},
    {bct::zerodepthgradientchan, "Channel zero-depth gradient", 1, &vr_data::qbc_zerodepthgradientchan, true},
    {bct::snowmelt, "Snowmelt", 1, &vr_data::qbc_snowmelt, false},
    {bct::fluxnodaloutlet, "Flux nodal from outlet", 1, &vr_data::qbc_fluxnodaloutlet, true},
    {bct::rainsnowmelt, "Rain and snowmelt", 1, &vr_data::qbc_rainsnowmelt, false},
    {bct::reservoir, "Reservoir", 1, &vr_data::qbc_reservoir, true},
    {bct::headtnw, "Head from TNW run", 1, &vr_data::qbc_head, false},
    {bct::fluxtnw, "Flux from TNW run", 1, &vr_data::qbc_fluxtnw, false},
    {bct::makeupwater, "Makeup water", 1, &vr_data::qbc_makeupwater, false},
    {bct::headvstatic, "Head vertical static", 1, &vr_data::qbc_head, false},
    {bct::fluxnodalpressure, "Flux nodal by pressure", 1, &vr_data::qbc_fluxnodalpressure, true},
    {bct::nodalmassflux, "Nodal mass flux", 2, &vr_data::qbc_nodalmassflux, false},
    {bct::specifiedheatflux, "Specified heat flux", 2, &vr_data::qbc_specifiedheatflux, false},
    {bct::tunnel, "Tunnel", 1, &vr_data::qbc_tunnel, true},
    {bct::irrigation, "Irrigation on demand", 1, &vr_data::qbc_irrigation, true},
    {bct::nodalmassfluxconc, "Nodal mass flux from concentration", 2, &vr_data::qbc_nodalmassflux, false},
    {bct::reservoirspillway, "Reservoir with spillway", 1, &vr_data::qbc_reservoirspillway, true},
    {bct::pressurehead, "Pressure head", 1, &vr_data::qbc_head, true},
    {bct::uniformmassremoval, "Uniform mass removal", 2, &vr_data::qbc_uniformmassremoval, false},
}};

// The row of a type code; nullptr for a code without one.
constexpr const bctypeinfo* bctypeof(int code) {
    for (const bctypeinfo& t : bctypetable)
        if (t.code == code) return &t;
    return nullptr;
}

// The held-head types: the head of their nodes is held, and the flow solution leaves the nodes'
// fluxes in qbc_head. The flux column says it, so a new held-head type is its row alone.
constexpr bool heldhead(int code) {
    const bctypeinfo* t = bctypeof(code);
    return t != nullptr && t->flux == &vr_data::qbc_head;
}

// The type whose row of the transport balance books a type's outflow: seepage nodes go with the
// seepage faces, every other type has its own.
constexpr int balancegroup(int code) {
    return code == bct::seepagenode ? bct::seepage : code;
}

}  // namespace tnw::bc_data
