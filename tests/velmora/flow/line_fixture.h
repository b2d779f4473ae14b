// Model state for the 1-D element routines: one line element between porous-medium nodes 1 and 2
// (4 apart along x, elevations 1 and 0), the 1-D nodes with unknowns 3 and 4 of their own, and one
// zone of each domain.
#pragma once

#include <cstdint>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = tnw::vr_data;

// domain: 5 channel, 6 well, 7 tile.
inline void line_model(int domain) {
    vd::processing_1d = domain;
    vd::nn = 2;
    vd::nunk = 4;
    vd::x = {0.0, 4.0};
    vd::y = {0.0, 0.0};
    vd::z = {1.0, 0.0};
    vd::elev = vd::z;
    vd::hnew = {0.0, 0.0, 0.0, 0.0};
    vd::hold = {0.0, 0.0, 0.0, 0.0};
    vd::rho = 1000.0;
    vd::grav = 9.81;
    vd::visc = 1.0e-3;
    vd::wcomp = 4.4e-10;
    vd::delta = 10.0;
    vd::epsilon = 1e-6;
    vd::epsinv = 1e6;
    vd::min_elem_eslope = 0.0;
    vd::saturated = vd::saturated_wells = vd::steady_state = vd::do_mass_balance = vd::density = false;
    vd::impmat = false;
    vd::olf_scheme = 0;
    vd::k_variable = vd::stor_variable = vd::por_variable = false;
    vd::existbc_reservoirspillway = false;
    // The line domains a test wants it switches on itself.
    vd::channelsexist = vd::wellsexist = vd::tilesexist = false;

    auto pipe = [](auto& in, auto& link, int& scheme, auto& zonenum) {
        in.allocate(2, 1);
        in(1, 1) = 1;
        in(2, 1) = 2;
        link = {3, 4};
        scheme = 1;
        zonenum = {1};
    };
    pipe(vd::wellin, vd::pmwelllink, vd::wellcplscheme, vd::wellzonenum);
    pipe(vd::tilein, vd::pmtilelink, vd::tilecplscheme, vd::tilezonenum);
    pipe(vd::chanin, vd::pmchanlink, vd::chancplscheme, vd::chanzonenum);
    vd::wellne = vd::tilene = vd::channe = 1;

    for (auto* r : {&vd::wellscreenradius, &vd::tilescreenradius}) *r = {0.1};
    for (auto* r : {&vd::wellhwcoeff, &vd::tilehwcoeff}) *r = {130.0};
    for (auto* r : {&vd::wellfrictn, &vd::tilefrictn}) *r = {0.012};
    for (auto* r : {&vd::wellminhead, &vd::tileminhead}) *r = {-2.0};
    for (auto* r : {&vd::wellcpllngth, &vd::tilecpllngth}) *r = {0.05};
    for (auto* r : {&vd::wellcplcond, &vd::tilecplcond}) *r = {1e-3};
    vd::welltype = {1};
    vd::tiletype = {1};
    vd::wellhwfactor = vd::tilehwfactor = 0.849;
    vd::wellinfilled = {0};
    vd::tileinfilled = {0};
    vd::wellinfilledzone = {1};
    vd::tileinfilledzone = {1};

    vd::chantype = {1};
    vd::chanwidth = {2.0};
    vd::chanradius = {0.0};
    vd::chantrapbankangle = {0.0};
    vd::chanfrictn = {0.03};
    vd::chanrillstor = {0.0};
    vd::chanobstructstor = {0.0};
    vd::chanbankheight = {0.5};
    vd::chanincisiondepth = {0.3};
    vd::chanweirconstant = {0.6};
    vd::chanstrmbedthick = {0.2};
    vd::chanstrmbedk = {1e-4};
    vd::chanstrmbedktv.allocate(1);
    vd::nchantab = {0};
}

}  // namespace tnw::testing
