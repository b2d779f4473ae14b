// The flux that a coupling server sends for a hydrograph: the channel flux with the inflow to the
// channel from the porous medium and the overland domain, or without channels the overland flux
// with the exchange from the porous medium; never negative.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/selfcouplerupstream.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace us = selfcouplerupstreammod;

struct Case {
    const char* what;
    bool channels;
    double chan, pmolf2chan, olf, pm2olf;
    double sent;
};

TEST(CouplingServerFlux, HydrographTermsOfTheOutletGroup) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"channel with inflow from below and beside", true, 2.0, 0.5, 7.0, 11.0, 2.5},
        {"channel losing more than it carries", true, 0.25, -1.0, 7.0, 11.0, 0.0},
        {"overland outlet with exfiltration", false, 2.0, 0.5, 7.0, 0.125, 7.125},
        {"overland outlet taking in water", false, 2.0, 0.5, 0.5, -2.0, 0.0},
        {"not a number", true, nan, 0.5, 7.0, 11.0, nan},
    };
    // Slot 1 serves hydrograph 2 of two; hydrograph 1 holds other values.
    vd::nhyd = 2;
    for (auto* a : {&vd::hyd_chan_flux, &vd::hyd_pmolf2chan_flux, &vd::hyd_olf_flux, &vd::hyd_pm2olf_flux}) {
        a->allocate(2);
        a->fill(100.0);
    }
    us::ihydrographs.allocate(1);
    us::ihydrographs(1) = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vd::channelsexist = c.channels;
        vd::hyd_chan_flux(2) = c.chan, vd::hyd_pmolf2chan_flux(2) = c.pmolf2chan;
        vd::hyd_olf_flux(2) = c.olf, vd::hyd_pm2olf_flux(2) = c.pm2olf;
        const double x = us::getflux(1);
        if (std::isnan(c.sent))
            EXPECT_TRUE(std::isnan(x));
        else
            EXPECT_EQ(x, c.sent);
    }
    vd::channelsexist = false;
    us::ihydrographs.deallocate();
}

}  // namespace
}  // namespace tnw
