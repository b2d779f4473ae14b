// The terms of a species' balance by re-assembly: first-type residuals, flow boundaries by type,
// boundary links, the dissolved source of the dissolution phase and the locked-TDS exit, on a row
// of bricks whose element terms are known.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "velmora/bc/bc_data.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

namespace bd = bc_data;

class BalanceTerms : public testing::SpeciesModel {
  protected:
    TransportBalanceTerms t;
    void SetUp() override {
        SpeciesModel::SetUp();
        testing::TestElement::storage = testing::TestElement::conduct = 1.0;
        testing::TestElement::qcorr = testing::TestElement::imm_a = 0.0;
        testing::TestElement::couple = true;
        vr_data::tetra = false;  // a split mesh of an earlier test would couple other nodes
        build(4, 1);             // 20 nodes
        using namespace vr_data;
        cnew.fill(1.0);
        cold.fill(1.0);
        for (bool* b : {&dual_continuum, &fractures, &overland_flow, &channelsexist, &wellsexist, &tilesexist,
                        &impmat, &flux_volume_calc, &first_order_source_term, &dissolve, &density, &lockedtds,
                        &dobdlinktrans, &existbc_fluxnodaloutlet, &cvolume, &reactive_transport, &tetra})
            *b = false;
        nbc1tot = nbc2tot = nbc3tot = 0;
        steady_state = true;
        root_uptake_partition.fill(0.0);
        ic.allocate(nunk);
        ic.fill(0);
        bd::nbc = 0;
    }
    void TearDown() override {
        using namespace vr_data;
        steady_state = dissolve = density = lockedtds = dobdlinktrans = existbc_fluxnodaloutlet = false;
        lockedtdsdomassbalance = false;
        bd::nbc = 0;
        SpeciesModel::TearDown();
    }
    // The species' assembly clears the nodal boundary flux before the balance adds to it.
    bool terms() {
        t = TransportBalanceTerms{};
        vr_data::transbcflux.fill(0.0);
        return mass_balance_transport_terms(1, t);
    }
    // Flow boundaries of these types, boundary k taking water out (-1) at node k + 1.
    void boundaries(const std::vector<int>& types) {
        const int n = static_cast<int>(types.size());
        bd::nbc = n;
        bd::bc_type.allocate(n);
        bd::bc_equation.allocate(n);
        bd::bc_flow.allocate(n);
        bd::bc_name.allocate(n);
        bd::bc_npanel.allocate(n);
        bd::bc_npanel.fill(0);
        for (auto* a :
             {&vr_data::bc_m_seepage_out, &vr_data::bc_m_simpledrain_out, &vr_data::bc_m_criticaldepth_out,
              &vr_data::bc_m_tunnel_out, &vr_data::bc_m_cfbdlink_out, &vr_data::bc_m_cfbdlink_in}) {
            a->allocate(n);
            a->fill(0.0);
        }
        for (int k = 1; k <= n; ++k) {
            bd::bc_type(k) = types[std::size_t(k - 1)];
            bd::bc_name(k) = "b" + std::to_string(k);
            bd::bc_equation(k) = 1;
            auto& f = bd::bc_flow(k);
            f.node = {k + 1};
            f.inflow = {0.0};
            f.outflow = {-1.0};
            vr_data::ic(k + 1) = 1;
        }
    }
};

TEST_F(BalanceTerms, FirstTypeResidualsAndTheirNodalFlux) {
    using namespace vr_data;
    // Closed column at rest: a first-type node with a zero residual is counted nowhere.
    nodtyp_t(1) = 1;
    ASSERT_TRUE(terms());
    EXPECT_EQ(t.m_fixedconc_in, 0.0);
    EXPECT_EQ(t.m_fixedconc_out, 0.0);
    EXPECT_EQ(transbcflux(1, 1), 0.0);
    EXPECT_GT(mstorepm, 0.0);
    // Held above its neighbours, node 1 (in brick 1 alone) injects its row's residual:
    // (S + 7K/8) 2 - 7K/8 - S with S = 1.001, K = 1.
    cnew(1) = 2.0;
    ASSERT_TRUE(terms());
    EXPECT_NEAR(t.m_fixedconc_in, 1.876, 1e-12);
    EXPECT_EQ(t.m_fixedconc_out, 0.0);
    EXPECT_NEAR(transbcflux(1, 1), 1.876, 1e-12);
    // Held below them it withdraws.
    cnew(1) = 0.0;
    ASSERT_TRUE(terms());
    EXPECT_EQ(t.m_fixedconc_in, 0.0);
    EXPECT_NEAR(t.m_fixedconc_out, -1.876, 1e-12);  // -7K/8 - S
    // Without a first-type node nothing is counted and no nodal flux is added.
    nodtyp_t(1) = 0;
    ASSERT_TRUE(terms());
    EXPECT_EQ(t.m_fixedconc_in + t.m_fixedconc_out, 0.0);
    EXPECT_EQ(transbcflux(1, 1), 0.0);
}

TEST_F(BalanceTerms, EveryFlowBoundaryTypeIntoItsTerm) {
    const std::vector<int> types = {1, 4, 10, 11, 13, 14, 15, 17, 20, 21, 22, 23, 26, 30, 33, 36, 12};
    boundaries(types);
    ASSERT_TRUE(terms());
    const std::map<const char*, double> got = {{"fixed head", t.m_fixedhead_out},
                                               {"seepage", t.m_seepage_out},
                                               {"flux", t.m_flux_out},
                                               {"flux nodal", t.m_fluxnodal_out},
                                               {"free drainage", t.m_freedrainage_out},
                                               {"simple river", t.m_simpleriver_out},
                                               {"simple drain", t.m_simpledrain_out},
                                               {"fluid transfer", t.m_fluidtransfer_out},
                                               {"critical depth", t.m_criticaldepth_out},
                                               {"zero depth gradient", t.m_zerodepthgradient_out},
                                               {"channel critical", t.m_criticaldepthchan_out},
                                               {"outlet", t.m_fluxnodaloutlet_out},
                                               {"other run", t.m_fluxtnw_out},
                                               {"by pressure", t.m_fluxnodalpressure_out},
                                               {"tunnel", t.m_tunnel_out}};
    for (const auto& [name, v] : got) EXPECT_EQ(v, -1.0) << name;
    // Evapotranspiration carries no solute; rain enters free of it.
    EXPECT_EQ(t.m_potentialet_out, 0.0);
    EXPECT_EQ(t.m_fixedhead_in, 0.0);
    EXPECT_EQ(vr_data::bc_m_seepage_out(2), -1.0);
    EXPECT_EQ(vr_data::bc_m_tunnel_out(16), -1.0);
    EXPECT_EQ(vr_data::transbcflux(18, 1), 0.0);
    EXPECT_EQ(vr_data::transbcflux(3, 1), -1.0);

    // Transient: a boundary without an active panel is skipped and keeps its last outflow; a
    // transport condition never reaches the flow-boundary routines.
    vr_data::steady_state = false;
    bd::bc_equation(1) = 2;
    ASSERT_TRUE(terms());
    EXPECT_EQ(t.m_seepage_out, 0.0);
    EXPECT_EQ(t.m_fixedhead_out, 0.0);
    EXPECT_EQ(vr_data::bc_m_seepage_out(2), -1.0);
}

// Seepage nodes book their outflow with the seepage faces, each boundary in its own entry.
TEST_F(BalanceTerms, SeepageNodesJoinTheSeepageFaces) {
    boundaries({16, 4, 16});
    ASSERT_TRUE(terms());
    EXPECT_EQ(t.m_seepage_out, -3.0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(vr_data::bc_m_seepage_out(k), -1.0) << k;
    EXPECT_EQ(vr_data::transbcflux(2, 1), -1.0);
}

// A flow condition of a code the balance has no term for (a transport type given the flow
// equation, or a code without a type) stops it, naming the condition, its type and its code.
TEST_F(BalanceTerms, AFlowConditionWithoutATermStops) {
    boundaries({1, 41});
    EXPECT_EXIT(terms(), ::testing::ExitedWithCode(1),
                "b2 of type Uniform mass removal \\(code 41\\) has no balance term");
    boundaries({5});
    EXPECT_EXIT(terms(), ::testing::ExitedWithCode(1),
                "b1 of type Unknown bc type \\(code 5\\) has no balance term");
}

TEST_F(BalanceTerms, TheKthOutletBoundaryTakesTheKthLinkRecord) {
    using namespace vr_data;
    boundaries({26, 4, 26, 26});
    for (int k = 1; k <= 4; ++k) bd::bc_equation(k) = 2;  // links do not depend on the flow equation
    dobdlinktrans = existbc_fluxnodaloutlet = true;
    bdlink.allocate(3);
    for (int k = 1; k <= 3; ++k) {
        bdlink(k).outlet_nunk = 10 + k;
        bdlink(k).link_flux = -double(k);
    }
    bdlinktype.fill(0);
    bdlinktype(12) = bdlinktype(13) = 1;  // the first outlet is not marked
    cnew(12) = 3.0;
    cnew(13) = 5.0;
    ASSERT_TRUE(terms());
    EXPECT_EQ(bc_m_cfbdlink_out(1), 0.0);
    EXPECT_EQ(bc_m_cfbdlink_out(3), -6.0);
    EXPECT_EQ(bc_m_cfbdlink_in(3), 6.0);
    EXPECT_EQ(bc_m_cfbdlink_out(4), -15.0);
    EXPECT_EQ(t.m_bclink_out, -21.0);
    EXPECT_EQ(t.m_bclink_in, 21.0);
}

TEST_F(BalanceTerms, DissolutionAndLockedTdsEndWithoutReport) {
    using namespace vr_data;
    dissolve = true;
    dissolution_phase = -1;
    ndisnod = 2;
    immiscible_nd = {1, 20};
    immiscible_source_dissolved.allocate(2, 1);
    immiscible_source_dissolved.fill(-1.0);
    cnew(1) = 2.0;   // injects
    cnew(20) = 0.0;  // withdraws
    EXPECT_FALSE(terms());
    EXPECT_EQ(nodtyp_t(1), 1);
    EXPECT_NEAR(immiscible_source_dissolved(1, 1), 1.876, 1e-3);
    EXPECT_EQ(immiscible_source_dissolved(2, 1), 0.0);

    dissolve = false;
    density = lockedtds = true;
    lockedtdsdomassbalance = false;
    gb.fill(5.0);
    EXPECT_FALSE(terms());
    EXPECT_EQ(gb(3), 5.0);  // not even reset
    lockedtdsdomassbalance = true;
    EXPECT_TRUE(terms());
    density = lockedtds = false;
}

}  // namespace
}  // namespace tnw
