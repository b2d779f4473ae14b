// The potential evapotranspiration condition on a column: the sinks it applies with their
// derivatives, and its balance with the evapotranspiration output arrays and the detailed rows.
#include "velmora/bc/potentialet.h"

#include <gtest/gtest.h>

#include "etbcfixture.h"
#include "rt/format.h"
#include "rt/units.h"
#include "velmora/bc/fbalbc_write.h"
#include "velmora/flow/overland_functions.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

constexpr double pet = 0.01;

int pet_recordpos(int ibc, int u) {
    for (int k = 1; k <= bc_data::bc_flow(ibc).size(); ++k)
        if (bc_data::bc_flow(ibc).node(k) == u) return k;
    return 0;
}

// Fluxes of one top-face position worked out by hand for the fixture's column: F = 0.7, the top
// layer at f2 = 1 with root share 0.6, the second at f2 = 1/6 with share 0.4, evaporation share 1
// at the top with alpha = 1; nodal area 0.25.
struct HandFluxes {
    double es = 0.0, t3 = 0.0, t2 = 0.0, e3 = 0.0;
    double krel = 0.0, dkrel = 0.0;  // surface conductance and its forward difference
    explicit HandFluxes(bool surface) {
        if (surface) {
            krel = relative_k_olf(0.05, 0.1);
            dkrel = relative_k_olf(0.05 + 1e-6, 0.1) - krel;
            es = 0.3 * krel * pet * 0.25;
        }
        t3 = 0.7 * pet * 0.6 * 0.25;
        t2 = (1.0 / 6.0) * 0.7 * pet * 0.4 * 0.25;
        e3 = 0.3 * (1.0 - krel) * pet * 0.25;
    }
    double sum() const { return es + t3 + t2 + e3; }
};

class PetBc : public EtBcTest {};

TEST_F(PetBc, SinksTakeTheDemandInOrderWithTheirDerivatives) {
    for (bool surface : {false, true}) {
        SCOPED_TRACE(surface ? "with overland" : "without overland");
        writefaceset("run", "land", {{3, 2}});
        column({flowcondition("pet", 22, "land", pet)}, surface);
        const HandFluxes h(surface);
        const Snapshot before = snapshot();
        auto was = [&](const char* a, int u) { return before.arrays.at(a)[static_cast<std::size_t>(u - 1)]; };
        setbc_potentialet(1, 1);
        std::vector<Expect> want;
        for (int k = 1; k <= 4; ++k) {
            const int top = 12 + k, below = 8 + k;
            want.push_back({"qbc_potentialet", top, -(h.t3 + h.e3)});
            want.push_back({"gb", top, was("gb", top) - (h.t3 + h.e3)});
            want.push_back({"flow.out.1", pet_recordpos(1, top), -(h.t3 + h.e3)});
            // Linear in the water content: d f2 / d h = 0.25 / 0.15.
            want.push_back({"qbc_potentialet", below, -h.t2});
            want.push_back({"gb", below, was("gb", below) - h.t2});
            want.push_back(
                {"r", entry(below, below), was("r", entry(below, below)) + (0.25 / 0.15) * 0.7 * pet * 0.1});
            if (surface) {
                const int o = 16 + k;
                want.push_back({"qbc_potentialet", o, -h.es});
                want.push_back({"gb", o, was("gb", o) - h.es});
                want.push_back({"r", entry(o, o), was("r", entry(o, o)) + 0.3 * h.dkrel * pet * 0.25 / 1e-6});
                want.push_back({"qbc_npet", o, 0.25 * pet});
            }
        }
        expectchanges(before, want, 1e-9);
        // The record holds the face nodes; sinks taken elsewhere leave nothing in the accumulators.
        EXPECT_EQ(pet_recordpos(1, 9), 0);
        for (int u = 1; u <= nunk; ++u) EXPECT_EQ(bc_data::bc_flow_outflow(u), 0.0) << u;
    }
}

TEST_F(PetBc, BalanceSumsAndOutputArrays) {
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("pet", 22, "land", pet)}, true);
    const HandFluxes h(true);
    for (auto* a : {&canopy_evap, &surf_evap, &pm_evap, &pm_trans, &tot_et, &stor_int_olfnodes}) a->fill(0.0);
    double total = 0.0;
    fbalbc_potentialet(1, 1, total);
    EXPECT_NEAR(total, -4 * h.sum(), 1e-15);
    EXPECT_NEAR(qbc_total_pet(1), pet, 1e-16);
    // The demand left open is 0.25 PET - sum at each position; AET is PET less that.
    EXPECT_NEAR(qbc_total_aet(1), 4 * h.sum(), 1e-15);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(surf_evap(k), -h.es, 1e-16);
        EXPECT_NEAR(pm_trans(k), -(h.t3 + h.t2), 1e-16);
        EXPECT_NEAR(pm_evap(k), -h.e3, 1e-16);
        EXPECT_NEAR(tot_et(k), -h.sum(), 1e-16);
        EXPECT_NEAR(pm_trans_3d(12 + k), h.t3, 1e-16);
        EXPECT_NEAR(pm_trans_3d(8 + k), h.t2, 1e-16);
        EXPECT_NEAR(pm_evap_3d(12 + k), h.e3, 1e-16);
        EXPECT_EQ(pm_evap_3d(8 + k), 0.0);
    }
    // Canopy evaporation equal to the potential: the face takes nothing else, counts fully as
    // actual evapotranspiration and reports its canopy and storage change per overland node.
    ecan_et(3) = pet;
    del_storint_et(3) = -0.004;
    delta = 2.0;
    for (auto* a : {&canopy_evap, &surf_evap, &pm_evap, &pm_trans, &tot_et, &stor_int_olfnodes}) a->fill(0.0);
    fbalbc_potentialet(1, 1, total);
    EXPECT_EQ(total, 0.0);
    EXPECT_NEAR(qbc_total_aet(1), pet, 1e-17);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(canopy_evap(k), -0.25 * pet, 1e-17);
        EXPECT_NEAR(tot_et(k), -0.25 * pet, 1e-17);
        EXPECT_NEAR(stor_int_olfnodes(k), 0.004 * 0.25 / 2.0, 1e-17);
        EXPECT_EQ(surf_evap(k), 0.0);
    }
}

TEST_F(PetBc, NegativePotentialTakesNothing) {
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("pet", 22, "land", -0.5)}, true);
    const Snapshot before = snapshot();
    setbc_potentialet(1, 1);
    expectchanges(before, {});
    double total = 1.0;
    fbalbc_potentialet(1, 1, total);
    EXPECT_EQ(total, 0.0);
    EXPECT_EQ(qbc_total_pet(1), 0.0);
    EXPECT_EQ(qbc_total_aet(1), 0.0);
}

TEST_F(PetBc, ColumnWithoutRootsGoesStraightToSoilEvaporation) {
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("pet", 22, "land", pet)}, false);
    rdf_et_el(3) = 0.0;
    double total = 0.0;
    fbalbc_potentialet(1, 1, total);
    EXPECT_NEAR(total, -4 * 0.3 * pet * 0.25, 1e-16);
    for (int n = 1; n <= nn; ++n) EXPECT_EQ(pm_trans_3d(n), 0.0);
    // Without an overland unknown the per-overland-node arrays are left alone.
    for (int k = 1; k <= tot_et.size(); ++k) EXPECT_EQ(tot_et(k), 0.0);
}

TEST_F(PetBc, FluidExchangeLinesAndColumnsOfTwoConditions) {
    writefaceset("run", "land", {{3, 2}});
    BcCondition a = flowcondition("pet one", 22, "land", pet);
    BcCondition b = flowcondition("pet_two", 22, "land", 2 * pet);
    BcCondition off = flowcondition("pet_off", 22, "land", pet);
    off.times = {6.0, 10.0};  // not active at 5
    column({a, b, off}, false);
    fmt3 = "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    fmt_out_only = "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    max_bc_output = 3;
    qbc_total_aet(3) = 7.0;  // left from an earlier step: an inactive condition contributes 0
    qbc_total_pet(3) = 9.0;
    double tin = 0, tout = 0;
    runbalance(tin, tout);
    // Both conditions' transpiration survives in the per-node arrays: they are cleared once.
    const double t3 = 0.7 * 0.6 * 0.25;
    for (int n = 13; n <= 16; ++n) EXPECT_NEAR(pm_trans_3d(n), t3 * 3 * pet, 1e-16);
    const double aet1 = qbc_total_aet(1), aet2 = qbc_total_aet(2);
    EXPECT_NEAR(aet2, 2 * aet1, 1e-16);
    EXPECT_EQ(tin, 0.0);
    EXPECT_DOUBLE_EQ(tout, -(aet1 + aet2));
    const std::string p = "porous media";
    auto single = [&](const std::string& t, double v1, double v2) {
        return rt::fmt(fmt_out_only, t, v1, v2, p) + "\n";
    };
    EXPECT_EQ(dir.read("bal.lst"),
              single("pet one_AET", -aet1, -aet1) + single("pet one_PET", pet, 0.0) +
                  single("pet_two_AET", -aet2, -aet2) + single("pet_two_PET", 2 * pet, 0.0) +
                  rt::fmt(fmt3, "TOTAL:[NET1(+),NET1(-),NET1]", 0.0, tout, tout, "") + "\n");
    std::string row;
    for (double v : {-aet1, pet, -aet2, 2 * pet, 0.0, 0.0}) row += rt::fmt("(ES20.10e3)", v);
    EXPECT_EQ(dir.read("wb.dat"), row + "\n");
    EXPECT_EQ(fbalbc_column_names(), (std::vector<std::string>{"pet one_AET", "pet one_PET", "pet_two_AET",
                                                               "pet_two_PET", "pet_off_AET", "pet_off_PET"}));
}

}  // namespace
}  // namespace tnw::testing
