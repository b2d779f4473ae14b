// The numerics of the mixing cells: flux volumes and ratios, active cells, order and classes,
// class synchronisation, the sub-step mixing and the balance summary.
#include <gtest/gtest.h>

#include <cmath>

#include "hmc_fixture.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/results.h"
#include "velmora/model/vr_data/surface.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;
using stringhelpersmod::tostring_r8;

class HmcNumerics : public ::testing::Test {
  protected:
    void init(tnw::testing::HmcSetup s) {
        write_setup(s);
        setup(h);
        h.node_zone_orig.fill(0);
        std::copy(h.node_zone.begin(), h.node_zone.end(), h.node_zone_orig.begin());
    }
    tnw::testing::TempDir dir;
    hydraulicmixingcell h;
};

TEST_F(HmcNumerics, FluxVolumesRelabelUnmatchedAndFixed) {
    build_chain(4);
    auto s = chain_setup(4);
    s.fractions = {{"Z1_initial", 1, true}, {"Z1_rain", 1, false}, {"Z1_a", 1, false},
                   {"Z1_b", 1, false},      {"Z1_c", 1, false},    {"Z2_fixed", 2, false}};
    s.zones[0].cells = {1, 2, 3};
    s.zones.push_back({"Z2", {4}, true, false});
    pm().updateexchflux(2, 4, 4.0);  // an exchange partner, capacity reserved before set-up
    pm().updateexchflux(4, 2, 1.0);
    init(s);
    h.frac.fill(0.0);
    h.frac(1, 1) = 0.5;
    h.frac(1, 2) = 0.5;
    h.frac(2, 2) = 1.0;
    h.frac(3, 1) = 1.0;
    h.frac(4, 1) = 1.0;
    // Cell 2: neighbour inflow 2 from cell 1 (its fraction 1 booked two places on), exchange
    // inflow 4 from cell 4 (booked four places on), storage 2.
    pm().updateneighborflux(2, 1, 2.0);
    pm().updateneighborflux(2, 3, -6.0);
    // Cell 3: inflow 5 through "out", which names no fraction; storage 2.5.
    pm().setbcflux(3, 2, 5.0);
    pm().setbcflux(4, 1, 3.0);
    for (int u = 1; u <= 4; ++u) pm().updatestorage(u, u == 2 ? 2.0 : (u == 3 ? 2.5 : 0.0), 0.0, 1.0);
    int over = 0;
    double over_max = 0.0;
    std::string out = stdout_of([&] {
        for (int u = 1; u <= 4; ++u) flux_vol(h, u, 1, over, over_max);
    });
    EXPECT_EQ(h.Vin(2, 3), 1.0);
    EXPECT_EQ(h.Vin(2, 1), 0.0);
    EXPECT_EQ(h.Vin(2, 2), 1.0);
    EXPECT_EQ(h.Vin(2, 5), 4.0);
    EXPECT_EQ(h.Vin_adj(2, 1), 2.0);
    EXPECT_EQ(h.Vin_adj(2, 2), 0.0);
    EXPECT_EQ(h.Vexch(2, 1), 4.0);
    EXPECT_EQ(h.Vout(2), -6.0);
    EXPECT_EQ(h.HMC_ratio_arr(2), 3.0);  // max(6 / 2, 6 / 2)
    EXPECT_EQ(h.Vin_BC(3, 2), 5.0);
    for (int l = 1; l <= 6; ++l) EXPECT_EQ(h.Vin(3, l), 0.0);
    EXPECT_EQ(h.HMC_ratio_arr(3), 2.0);
    // Cell 1: storages 0 and an outflow only: the ratio is 1 with nothing to compare.
    EXPECT_EQ(h.HMC_ratio_arr(1), 1.0);
    // Cell 4 of the fixed zone: no boundary or exchange volumes, no ratio, no report.
    EXPECT_EQ(h.Vin_BC(4, 1), 0.0);
    EXPECT_EQ(h.Vexch(4, 1), 0.0);
    EXPECT_EQ(h.HMC_ratio_arr(4), 0.0);
    EXPECT_EQ(out.find("HMC ratio zero"), std::string::npos);
    EXPECT_EQ(h.max_ratio, 3.0);
    EXPECT_EQ(over, 0);
}

TEST_F(HmcNumerics, RatioAboveCutoffGetsItsReason) {
    build_chain(2);
    auto s = chain_setup(2);
    s.ratio_cutoff = 2.0;
    s.frac_reset_on = true;
    init(s);
    pm().setbcflux(1, 1, 4.0);
    pm().setbcflux(2, 1, 2.0);
    for (int u = 1; u <= 2; ++u) pm().updatestorage(u, 1.0, 0.0, 1.0);
    h.frac(1, 2) = 0.5;
    int over = 0;
    double over_max = 0.0;
    for (int u = 1; u <= 2; ++u) flux_vol(h, u, 1, over, over_max);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(over_max, 4.0 / 1.5);  // the storage is weighted by the fraction sum
    EXPECT_EQ(h.reset_reason(1), 4);
    EXPECT_EQ(h.frac(1, 2), 0.0);     // reset to fraction 1
    EXPECT_EQ(h.reset_reason(2), 0);  // a ratio equal to the cutoff is not over it
    EXPECT_EQ(h.max_ratio, 2.0);
}

TEST_F(HmcNumerics, ActivityAtTheLimitsAndItsReport) {
    build_chain(4);
    auto s = chain_setup(4);
    s.min_volume = 1.0;
    s.rel_error_volume = 0.5;
    init(s);
    const double storage[] = {1.0, 0.5, 2.0, 4.0};
    const double balance[] = {0.0, 0.0, 1.0, 0.0};
    const double ratio[] = {2.0, 1.0, 1.0, 3.0};
    for (int u = 1; u <= 4; ++u) {
        pm().storagenew(u) = storage[u - 1];
        pm().balance(u) = balance[u - 1];
        h.HMC_ratio_arr(u) = ratio[u - 1];
    }
    h.max_ratio = 2.0;
    int nactive = -1;
    std::string out = stdout_of([&] { determine_active_hmcs(h, h.active_nodes, 2, 7.5, nactive); });
    EXPECT_EQ(nactive, 1);
    EXPECT_EQ(h.active_nodes(1), 1);
    EXPECT_EQ(h.active_nodes(2), 0);
    const int reasons[] = {0, 7, 2, 6};
    for (int u = 1; u <= 4; ++u) {
        EXPECT_EQ(h.reset_reason(u), reasons[u - 1]) << u;
        EXPECT_EQ(h.node_zone(u), u == 1 ? 1 : 0) << u;
    }
    EXPECT_EQ(
        out, " Relative error criteria not met!!! @ 1 nodes\n Maximum relative error " + tostring_r8(0.5) +
                 " >= " + tostring_r8(0.5) +
                 "\n Minimum volume criteria not met!!! @ 1 nodes\n HMC not flowing or ponding!!! @ 1 nodes\n"
                 " Maximum HMC ratio exceeded!!! @ 2 nodes\n Maximum HMC ratio " +
                 tostring_r8(7.5) + " > " + tostring_r8(h.ratio_cutoff) + "\n HMC active @ 1 / 4 nodes\n" +
                 " Maximum HMC ratio @ active nodes = " + tostring_r8(2.0) + "\n");
    EXPECT_EQ(h.hmc_info.activenodes, 1);
    EXPECT_EQ(h.hmc_info.totalnodes, 4);
    EXPECT_EQ(h.hmc_info.maxratiocut, 7.5);
    EXPECT_EQ(h.hmc_info.volrelerrornodes, 1);
    EXPECT_EQ(h.hmc_info.minvolumenodes, 1);
}

TEST_F(HmcNumerics, StableReorderAndRatioClasses) {
    build_chain(6);
    init(chain_setup(6));
    const double ratios[] = {3, 5, 5, 1, 9};
    for (int u = 1; u <= 5; ++u) {
        h.HMC_ratio_arr(u) = ratios[u - 1];
        h.active_nodes(u) = u;
    }
    h.max_ratio = 9;
    active_node_reorder(h, 5, h.active_nodes);
    const int order[] = {5, 2, 3, 1, 4};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(h.active_nodes(i), order[i - 1]);
    h.max_ratio = 1;  // no reordering at ratio 1 or less
    for (int u = 1; u <= 5; ++u) h.active_nodes(u) = u;
    active_node_reorder(h, 5, h.active_nodes);
    EXPECT_EQ(h.active_nodes(1), 1);

    const double r2[] = {1, 1.5, 2, 2.5, 4, 5};
    for (int u = 1; u <= 6; ++u) {
        h.HMC_ratio_arr(u) = r2[u - 1];
        h.active_nodes(u) = u;
    }
    h.ratio_class.allocate(6);
    int nclass = 3;
    std::string out = stdout_of([&] { hmc_ratio_classes(h, nclass, 6, h.active_nodes); });
    EXPECT_EQ(nclass, 3);
    // The cell of ratio 5 is above the top class: it is mixed in the top class.
    const int cls[] = {1, 2, 2, 3, 3, 3};
    const double rounded[] = {1, 2, 2, 4, 4, 4};
    for (int u = 1; u <= 6; ++u) {
        EXPECT_EQ(h.ratio_class(u), cls[u - 1]) << u;
        EXPECT_EQ(h.HMC_ratio_arr(u), rounded[u - 1]) << u;
    }
    EXPECT_EQ(out, " class #  1 nodes: 1\n class #  2 nodes: 2\n class #  3 nodes: 3\n");
    nclass = 5;
    h.HMC_ratio_arr(1) = 2;
    out = stdout_of([&] { hmc_ratio_classes(h, nclass, 1, h.active_nodes); });
    EXPECT_EQ(nclass, 2);
    EXPECT_EQ(out, " class #  1 nodes: 0\n class #  2 nodes: 1\n");
}

TEST(HmcClasses, ClassCountAndSynchronisation) {
    struct Count {
        double max_ratio;
        int limit;
        int want;
    } counts[] = {{1, 1000, 1}, {3, 4, 3}, {3, 1000, 3}, {3, 3, 2}, {3, 2, 2}, {3, 1, 1}, {1e6, 1000, 10}};
    for (const auto& c : counts)
        EXPECT_EQ(number_of_classes(c.max_ratio, c.limit), c.want) << c.max_ratio << " " << c.limit;
    EXPECT_EQ(number_of_classes(1e10, 1 << 30), 0);

    // One sub-step of class k spans 2^(max - k) sub-steps of class max.
    struct Check {
        int max, step, k;
        bool want;
    } checks[] = {{3, 4, 1, true},  {3, 2, 1, false}, {2, 5, 3, true},  {3, 4, 2, true},  {3, 3, 2, false},
                  {2, 2, 1, true},  {2, 4, 1, false}, {4, 8, 1, true},  {4, 6, 1, false}, {5, 16, 1, true},
                  {5, 8, 1, false}, {5, 8, 2, true},  {5, 24, 2, false}};
    for (const auto& c : checks)
        EXPECT_EQ(class_check(c.max, c.step, c.k), c.want) << c.max << " " << c.step << " " << c.k;
}

// An overland node is vertically saturated when every porous-medium node of its column (same x
// and y exactly) reached the cutoff.
TEST(HmcSaturation, ColumnBelowAnOverlandNode) {
    namespace vd = vr_data;
    vd::nn = 4;
    vd::nnolf = 2;
    vd::x = {0.0, 0.0, 1.0, 1.0};
    vd::y = {0.0, 0.0, 0.0, 0.0};
    vd::link_olf2pm = {2, 4};
    rt::Array<bool> flags(2);
    struct Case {
        double sat_low;
        bool want;
    } cases[] = {{0.98, false}, {0.99, true}};
    for (const auto& c : cases) {
        vd::satpm_nod_old = {c.sat_low, 1.0, 0.5, 1.0};
        determine_sat_for_rm(0.99, flags);
        EXPECT_EQ(flags(1), c.want) << c.sat_low;
        EXPECT_FALSE(flags(2));
    }
    vd::nnolf = 0;
    determine_sat_for_rm(0.99, flags);
    EXPECT_TRUE(flags(1) && flags(2));
    vd::x.deallocate();
    vd::y.deallocate();
    vd::link_olf2pm.deallocate();
    vd::satpm_nod_old.deallocate();
}

TEST_F(HmcNumerics, WorkedSubStepExampleAndReset) {
    build_chain(2);
    auto s = chain_setup(2);
    s.substep_method = 1;
    init(s);
    h.nfrac_used = 2;
    h.frac(1, 1) = 1.0;
    h.frac(1, 2) = 0.0;
    h.frac(2, 1) = 0.0;
    h.frac(2, 2) = 1.0;
    pm().updatestorage(1, 10.0, 0.0, 1.0);
    h.Vin_adj(1, 1) = 10.0;
    h.Vout(1) = -10.0;
    gather_inflows(h, 1, 1);
    double e = 0.0;
    int en = 0;
    ghmc_sub(h, 1, 1, e, en, 1, 0.5, 1, 0.5, 0);
    EXPECT_DOUBLE_EQ(h.frac(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(h.frac(1, 2), 0.5);
    ghmc_sub(h, 1, 1, e, en, 2, 0.5, 1, 0.5, 0);
    EXPECT_DOUBLE_EQ(h.frac(1, 1), 0.25);
    EXPECT_DOUBLE_EQ(h.frac(1, 2), 0.75);
    EXPECT_EQ(e, 0.0);
    EXPECT_EQ(h.reset_reason(1), 0);

    // Inflow through a condition that names no fraction leaves an error; above the cutoff the
    // cell is reset and leaves the step.
    h.frac_reset_on = true;
    h.Vin_adj(1, 1) = 0.0;
    h.bc_vol = {{2, 0, 10.0, 0.0}};
    h.bc_first(1) = 0;
    h.bc_count(1) = 1;
    h.mix_in.clear();
    gather_inflows(h, 1, 1);
    ghmc_sub(h, 1, 1, e, en, 1, 1.0, 0, 1.0, 0);
    EXPECT_DOUBLE_EQ(e, 1.0);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(h.reset_reason(1), 5);
    EXPECT_EQ(h.node_zone(1), 0);
    EXPECT_EQ(h.frac(1, 1), 1.0);
    EXPECT_EQ(h.frac(1, 2), 0.0);
}

// A chain with rain in at the top, water out at the bottom and storages that change with a
// closed balance: after a step every cell's fractions still sum to 1, under every method.
TEST_F(HmcNumerics, ClosedBalanceKeepsFractionSumsUnderEveryMethod) {
    for (int method : {1, 2, 3}) {
        build_chain(4);
        auto s = chain_setup(4);
        s.substep_method = method;
        s.rel_error_volume = 1e-6;
        init(s);
        const double q[] = {3.0, 2.0, 2.5, 1.0, 0.5};  // inflow of each cell from above; the last leaves
        ifmm::model.settimecomponents(2.0, 2.0);
        pm().setbcflux(1, 1, q[0]);
        pm().setbcflux(4, 2, -q[4]);
        for (int i = 1; i < 4; ++i) {
            pm().updateneighborflux(i, i + 1, -q[i]);
            pm().updateneighborflux(i + 1, i, q[i]);
        }
        for (int i = 1; i <= 4; ++i) pm().updatestorage(i, 1.0 + i, (q[i - 1] - q[i]), 2.0);
        double mn, mx, sum;
        pm().updatebalance(mn, mx, sum);
        stdout_of([&] { h.hmc_main(1); });
        for (int u = 1; u <= 4; ++u) {
            EXPECT_NEAR(h.frac(u, 1) + h.frac(u, 2), 1.0, 1e-12) << method << " " << u;
            EXPECT_GT(h.frac(u, 2), 0.0) << method << " " << u;
            EXPECT_EQ(h.reset_reason(u), 0) << method << " " << u;
        }
        EXPECT_EQ(h.hmc_info.numberclasses,
                  method == 1 ? 0 : (method == 3 ? 1 : number_of_classes(h.max_ratio, 1000)));
    }
}

TEST_F(HmcNumerics, BalanceSummaryLines) {
    build_chain(3);
    init(chain_setup(3));
    pm().storagenew(1) = 2.0;
    pm().storagenew(2) = 4.0;
    pm().storagenew(3) = 1.0;
    std::string out = stdout_of([&] { summary_nfmb(h); });
    // A balanced step: maxima 0 at cell 1, averages 0.
    EXPECT_EQ(out, " Max. nodal flow error = " + tostring_r8(0.0) +
                       " @ node 1\n Max. nodal volume rel error = " + tostring_r8(0.0) +
                       " @ node 1\n Avg. flow error = " + tostring_r8(0.0) +
                       "\n Avg. volume rel error = " + tostring_r8(0.0) + "\n");
    EXPECT_EQ(h.hmc_info.avgflowerror, 0.0);
    pm().balance(2) = -2.0;
    pm().balance(3) = 2.0;
    out = stdout_of([&] { summary_nfmb(h); });
    EXPECT_EQ(out, " Max. nodal flow error = " + tostring_r8(2.0) +
                       " @ node 2\n Max. nodal volume rel error = " + tostring_r8(2.0) +
                       " @ node 3\n Avg. flow error = " + tostring_r8(2.0) +
                       "\n Avg. volume rel error = " + tostring_r8(1.25) + "\n");
    EXPECT_EQ(h.hmc_info.maxvolrelerror, 2.0);
    EXPECT_EQ(h.hmc_info.avgvolrelerror, 1.25);
}

}  // namespace
}  // namespace tnw::hmc_mod
