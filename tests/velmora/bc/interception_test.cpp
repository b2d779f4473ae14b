// Canopy interception: both schemes over several steps against values worked out by hand, and the
// per-step update that feeds the canopy from the land-surface faces and hands each precipitation
// condition its share of what passes.
#include "velmora/bc/interception.h"

#include <gtest/gtest.h>

#include "etbcfixture.h"
#include "velmora/bc/setbc.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

struct Step {
    double p, e, lai;
    double s_new, ecan, peff;
};

TEST(InterceptionTest, PlainSchemeFillsDrainsAndReleases) {
    // Capacity 0.5 per unit leaf area; leaf area 2 holds 1.
    const Step steps[] = {
        {0.6, 0.1, 2.0, 0.5, 0.1, 0.0},  // filling
        {0.8, 0.1, 2.0, 1.0, 0.1, 0.2},  // full: the rest passes through
        {0.0, 0.3, 2.0, 0.7, 0.3, 0.0},  // drying
        {0.0, 5.0, 2.0, 0.0, 0.7, 0.0},  // the store empties
        {0.5, 0.0, 2.0, 0.5, 0.0, 0.0},
        {0.2, 0.1, 0.0, 0.0, 0.0, 0.7},   // no leaves: the store reaches the ground
        {-0.3, 0.1, 2.0, 0.0, 0.0, 0.0},  // a negative flux is clipped, evaporation never negative
    };
    double s = 0.0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.p);
        double s_new = -1, ecan = -1, peff = -1;
        interceptionstorage(0.5, st.lai, s, st.p, st.e, 1.0, s_new, ecan, peff);
        EXPECT_NEAR(s_new, st.s_new, 1e-15);
        EXPECT_NEAR(ecan, st.ecan, 1e-15);
        EXPECT_NEAR(peff, st.peff, 1e-15);
        if (st.p >= 0.0) {
            EXPECT_NEAR(st.p, peff + ecan + (s_new - s), 1e-15);
        }
        s = s_new;
    }
}

TEST(InterceptionTest, IntervalSchemeFillsDriesOverTheRestAndEnds) {
    ne = 1;
    canopyevapinterval = 4.0;
    canopystate.allocate(1);
    canopyintervalsz.allocate(1);
    canopystate(1) = 0;
    canopyintervalsz(1) = 0.0;
    struct IStep {
        double p, e;
        double s_new, ecan, peff;
        int state;
        double clock;
    };
    const IStep steps[] = {
        {0.4, 5.0, 0.4, 0.0, 0.0, 1, 1.0},  // rain starts: filling
        {0.8, 5.0, 1.0, 0.0, 0.2, 2, 2.0},  // full: drying from the next step
        {0.0, 5.0, 0.5, 0.5, 0.0, 2, 3.0},  // the store spread over the two steps left
        {0.0, 5.0, 0.0, 0.5, 0.0, 0, 0.0},  // the interval ends
        {0.0, 5.0, 0.0, 0.0, 0.0, 0, 0.0},  // idle: the clock stands
    };
    double s = 0.0;
    for (const IStep& st : steps) {
        SCOPED_TRACE(st.p);
        double s_new = -1, ecan = -1, peff = -1;
        interceptionstoragecycle(1, 0.5, 2.0, s, st.p, st.e, 1.0, s_new, ecan, peff);
        EXPECT_NEAR(s_new, st.s_new, 1e-15);
        EXPECT_NEAR(ecan, st.ecan, 1e-15);
        EXPECT_NEAR(peff, st.peff, 1e-15);
        EXPECT_EQ(canopystate(1), st.state);
        EXPECT_NEAR(canopyintervalsz(1), st.clock, 1e-15);
        s = s_new;
    }
    // A step that would carry the clock past the interval ends it without evaporation.
    canopystate(1) = 2;
    canopyintervalsz(1) = 3.5;
    double s_new = 0, ecan = 0, peff = 0;
    interceptionstoragecycle(1, 0.5, 2.0, 0.6, 0.0, 5.0, 1.0, s_new, ecan, peff);
    EXPECT_EQ(s_new, 0.6);
    EXPECT_EQ(ecan, 0.0);
    EXPECT_EQ(canopystate(1), 0);
    EXPECT_EQ(canopyintervalsz(1), 0.0);
    // Without leaves the store drains and the state is left alone.
    canopystate(1) = 1;
    canopyintervalsz(1) = 2.0;
    interceptionstoragecycle(1, 0.5, 0.0, 0.6, 0.1, 5.0, 1.0, s_new, ecan, peff);
    EXPECT_EQ(s_new, 0.0);
    EXPECT_NEAR(peff, 0.7, 1e-15);
    EXPECT_EQ(canopystate(1), 1);
    EXPECT_EQ(canopyintervalsz(1), 2.0);
}

class InterceptionBc : public EtBcTest {};

TEST_F(InterceptionBc, OnlyLandSurfaceFacesFeedTheCanopyEachWithItsShare) {
    writefaceset("run", "land", {{3, 2}});
    writefaceset("run", "side", {{3, 3}});  // nodes 9, 10, 14, 13
    column({flowcondition("rain_a", 12, "land", 0.6), flowcondition("rain_b", 12, "land", 0.2),
            flowcondition("side", 10, "side", 0.3), flowcondition("pet", 22, "land", 0.1)},
           true);
    canopy(0.5, 2.0, 0.9);
    delta = 1.0;
    driver_interceptionstorage();
    // P = 0.8 from the two rain conditions alone; E = 0.1.
    EXPECT_NEAR(ecan_et(3), 0.1, 1e-15);
    EXPECT_NEAR(storint_et(3), 1.0, 1e-15);
    EXPECT_NEAR(del_storint_et(3), 0.1, 1e-15);
    EXPECT_NEAR(peff_et(3), 0.6, 1e-15);
    setbc();
    // The two rain conditions deliver 0.45 + 0.15 = Peff over the top face; the side face its own.
    for (int n : {15, 16}) EXPECT_NEAR(qbc_flux(n), 0.25 * 0.6, 1e-15) << n;
    for (int n : {13, 14}) EXPECT_NEAR(qbc_flux(n), 0.25 * 0.6 + 0.25 * 0.3, 1e-15) << n;
    for (int n : {9, 10}) EXPECT_NEAR(qbc_flux(n), 0.25 * 0.3, 1e-15) << n;
    // A redone step starts again from the accepted store and gives the same result.
    old_storint_et(3) = 0.9;
    storint_et = old_storint_et;
    driver_interceptionstorage();
    EXPECT_NEAR(storint_et(3), 1.0, 1e-15);
    EXPECT_NEAR(peff_et(3), 0.6, 1e-15);
    // No leaves: the whole store reaches the ground, split by the conditions' shares.
    zalai(1) = 0.0;
    storint_et(3) = 1.0;
    driver_interceptionstorage();
    EXPECT_NEAR(peff_et(3), 1.8, 1e-15);
    setbc();
    for (int n : {15, 16}) EXPECT_NEAR(qbc_flux(n), 0.25 * 1.8, 1e-15) << n;
}

TEST_F(InterceptionBc, RainAndSnowmeltFeedsTheCanopyOnlyAsRain) {
    writefaceset("run", "land", {{3, 2}});
    BcCondition rs = flowcondition("rs", 27, "land", 0.2, 1.0);  // precipitation 0.2 at 1 degree
    rs.domain = 4;
    rho = 1000.0;
    for (auto* a : {&snowdensity, &snowmeltingconst, &sublimationconst, &thresholdtemp, &initialsnowdepth})
        a->allocate(1);
    snowdensity(1) = 250.0;
    snowmeltingconst(1) = 0.0;
    sublimationconst(1) = 0.0;
    thresholdtemp(1) = 0.0;
    initialsnowdepth(1) = 0.0;
    column({flowcondition("rain", 12, "land", 0.6), rs, flowcondition("pet", 22, "land", 0.1)}, true);
    canopy(0.5, 2.0, 0.9);
    driver_interceptionstorage();
    EXPECT_NEAR(peff_et(3), 0.6, 1e-15);  // P = 0.8: as above
    setbc();
    EXPECT_NEAR(qliquid(1), 0.2 * 0.6 / 0.8, 1e-15);
    for (int n = 13; n <= 16; ++n) EXPECT_NEAR(qbc_flux(n), 0.25 * 0.6 * 0.6 / 0.8, 1e-15) << n;
    // Below freezing the condition adds nothing to the canopy, which then sees the rain alone.
    bc_data::bc_val2(1, 2) = bc_data::bc_val2(2, 2) = -0.1;
    storint_et(3) = 0.9;
    driver_interceptionstorage();
    EXPECT_NEAR(peff_et(3), 0.6 - 0.1 - 0.1, 1e-15);
    setbc();
    EXPECT_EQ(qliquid(1), 0.0);
    for (int n = 13; n <= 16; ++n) EXPECT_NEAR(qbc_flux(n), 0.25 * 0.4, 1e-15) << n;
}

}  // namespace
}  // namespace tnw::testing
