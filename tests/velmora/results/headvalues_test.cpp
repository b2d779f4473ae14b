#include "velmora/results/headvalues.h"

#include <gtest/gtest.h>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace vd = tnw::vr_data;

namespace {

// Two porous-medium nodes and one overland unknown (3) standing over node 2. Node 2 lies at
// z = 10 and holds the local density 1100; the overland unknown's own value and concentration
// differ from its partner's.
class HeadValues : public ::testing::Test {
  protected:
    void SetUp() override {
        vd::nn = 2;
        vd::nunk = 3;
        vd::nnolf = 1;
        vd::olf_s = 3;
        vd::olf_e = 3;
        vd::link_olf2pm.allocate(1);
        vd::link_olf2pm(1) = 2;
        vd::hnew.allocate(3);
        vd::hnew(1) = 4.0;
        vd::hnew(2) = 30.0;
        vd::hnew(3) = 12.0;
        vd::elev.allocate(2);
        vd::elev(1) = 1.0;
        vd::elev(2) = 10.0;
        vd::rhof.allocate(3);
        vd::rhof(1) = 1000.0;
        vd::rhof(2) = 1100.0;
        vd::rhof(3) = 900.0;  // never read: the partner's density is used
        vd::rho = 1000.0;
        vd::grav = 9.81;
        vd::gamdens = 0.2;
        vd::cmax = 2.0;
        // Species 1 then species 2, each over the three unknowns.
        vd::cnew.allocate(6);
        vd::cnew(1) = 0.0;
        vd::cnew(2) = 0.0;
        vd::cnew(3) = 0.0;
        vd::cnew(4) = 0.0;
        vd::cnew(5) = 1.0;  // F = 1.1 at node 2
        vd::cnew(6) = 2.0;  // F = 1.2 at the overland unknown
        vd::density = false;
        vd::saltwater_head_out = false;
        vd::saturated = false;
        vd::fluid_pressure = false;
        vd::irelconc = 0;
    }
};

struct Case {
    const char* what;
    bool corrected;  // density and saltwater_head_out both set
    bool saturated;
    bool pressure;
    int irelconc;
    int unknown;
    double head;
    double fresh;
};

TEST_F(HeadValues, EveryRowOfTheCaseTables) {
    const double g = 9.81;
    const Case cases[] = {
        {"uncorrected, saturated head", false, true, false, 0, 2, 30.0, 30.0},
        {"uncorrected, unsaturated", false, false, false, 0, 2, 40.0, 40.0},
        {"uncorrected, saturated pressure is turned into a head", false, true, true, 0, 2,
         30.0 / (g * 1000.0) + 10.0, 30.0 / (g * 1000.0) + 10.0},
        {"rhof, saturated pressure", true, true, true, 0, 2, 30.0 / (1100.0 * g) + 10.0,
         30.0 / (g * 1000.0) + 10.0},
        {"rhof, saturated head", true, true, false, 0, 2, 10.0 + (1000.0 / 1100.0) * 20.0, 30.0},
        {"rhof, unsaturated", true, false, false, 0, 2, (1000.0 / 1100.0) * 30.0 + 10.0, 40.0},
        {"relconc, saturated pressure", true, true, true, 2, 2, 30.0 / (1100.0 * g) + 10.0,
         30.0 / (g * 1000.0) + 10.0},
        {"relconc, saturated head", true, true, false, 2, 2, 10.0 + 20.0 / 1.1, 30.0},
        {"relconc, unsaturated", true, false, false, 2, 2, 30.0 / 1.1 + 10.0, 40.0},
        // Overland unknown: its own h and c, the partner's elevation and rhof.
        {"overland, uncorrected", false, false, false, 0, 3, 22.0, 22.0},
        {"overland, rhof of the partner", true, false, false, 0, 3, (1000.0 / 1100.0) * 12.0 + 10.0, 22.0},
        {"overland, own concentration", true, false, false, 2, 3, 12.0 / 1.2 + 10.0, 22.0},
        {"overland, saturated pressure", true, true, true, 2, 3, 12.0 / (1200.0 * g) + 10.0,
         12.0 / (g * 1000.0) + 10.0},
        // F = 1 (species 1 is zero everywhere) and rhof = rho change nothing.
        {"F = 1", true, false, false, 1, 2, 40.0, 40.0},
        {"rhof = rho", true, true, false, 0, 1, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vd::density = c.corrected;
        vd::saltwater_head_out = c.corrected;
        vd::saturated = c.saturated;
        vd::fluid_pressure = c.pressure;
        vd::irelconc = c.irelconc;
        EXPECT_NEAR(tnw::headpmoutput(c.unknown), c.head, 1e-12);
        EXPECT_NEAR(tnw::freshwaterheadpm(c.unknown), c.fresh, 1e-12);
    }
}

TEST_F(HeadValues, OneSwitchAloneDoesNotCorrect) {
    vd::saturated = true;
    vd::density = true;
    EXPECT_DOUBLE_EQ(tnw::headpmoutput(2), 30.0);
    vd::density = false;
    vd::saltwater_head_out = true;
    EXPECT_DOUBLE_EQ(tnw::headpmoutput(2), 30.0);
}

TEST_F(HeadValues, FluidDensityResultNeedsDensitySwitchAndAnAffectingSpecies) {
    namespace ovc = tnw::outputvariablecontrolmod;
    vd::affects_fluid_props.allocate(2);
    vd::affects_fluid_props(1) = 1;
    vd::affects_fluid_props(2) = 0;
    EXPECT_FALSE(tnw::save_nprop::outputfluiddensity());  // no variable density
    vd::density = true;
    EXPECT_TRUE(tnw::save_nprop::outputfluiddensity());  // densities from the property functions
    vd::irelconc = 1;
    EXPECT_TRUE(tnw::save_nprop::outputfluiddensity());
    vd::irelconc = 2;
    EXPECT_FALSE(tnw::save_nprop::outputfluiddensity());  // species 2 does not affect the fluid
    vd::irelconc = 1;
    ovc::setpublicoutputvar("fluid_density", false);
    EXPECT_FALSE(tnw::save_nprop::outputfluiddensity());
}

}  // namespace
