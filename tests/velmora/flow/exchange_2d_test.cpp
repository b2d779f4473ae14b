#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "element_2d_fixture.h"
#include "flow2d_fixture.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/flow/fracture_matrix_exchange.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/surface_subsurface_exchange.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::IVec8;
using tnw::Mat8x2;
using tnw::Vec8;

// Porous-medium nodes 1-3 carry the overland element; overland unknowns are 4-6 and dual nodes
// 7-9. Pseudo-soil zone with transition head -2 (relative permeability 1 + h / 2 below 0);
// vertical conductivity 2.
class Exchange : public ::testing::Test {
  protected:
    void SetUp() override {
        tnw::testing::flow2d_model({{0, 0, 0},
                                    {1, 0, 0},
                                    {0, 1, 0},
                                    {0, 0, 0},
                                    {1, 0, 0},
                                    {0, 1, 0},
                                    {0, 0, 0},
                                    {1, 0, 0},
                                    {0, 1, 0}});
        tnw::testing::pseudo_soil_zones(-2.0);
        vd::kzz.fill(2.0);
        vd::obstsh(1) = 0.4;
        vd::nn = 3;
        vd::link_pm2d.allocate(3);
        for (int j = 1; j <= 3; ++j) {
            p(j) = j;
            u(j) = j + 3;
            vd::link_pm2d(j) = j + 6;
        }
        vd::nodal_ice_sat_dual.allocate(3);
        vd::vol_fracd.allocate(1);
        vd::epsilon = 1e-7;
        vd::epsinv = 1e7;
    }
    // Heads of the subsurface and overland nodes of pair j.
    void heads(int j, double sub, double olf) {
        vd::hnew(p(j)) = sub;
        vd::hnew(u(j)) = olf;
    }
    void run() {
        for (int j = 1; j <= 3; ++j) ho(j) = vd::hnew(u(j));
        C.fill(0.0);
        for (int j = 1; j <= 3; ++j) C(j) = 1.0;
        Q.fill(0.0);
        J.fill(0.0);
        tnw::compute_swgw_exchange(1, 1, u, 3, ho, p, C, Q, J);
    }
    // Q of pair j with one value moved by d (the other kept).
    double flux_moved(int j, bool overland, double d) {
        const int node = overland ? u(j) : p(j);
        const double keep = vd::hnew(node);
        vd::hnew(node) = keep + d;
        run();
        const double q = Q(j);
        vd::hnew(node) = keep;
        run();
        return q;
    }
    IVec8 u{}, p{};
    Vec8 ho{}, C{}, Q{};
    Mat8x2 J{};
};

TEST_F(Exchange, FluxesByTheUpstreamSide) {
    heads(1, 0.5, 0.1);   // exfiltration from a saturated subsurface node
    heads(2, 0.2, 0.2);   // equal values: the surface is upstream, no flux
    heads(3, -1.0, 0.0);  // a dry surface node above unsaturated ground: no infiltration
    run();
    const double kolf = tnw::relative_k_olf(0.2, 0.4);
    EXPECT_DOUBLE_EQ(C(1), 2.0);
    EXPECT_DOUBLE_EQ(Q(1), 1.0 * 2.0 * 0.4);
    EXPECT_EQ(Q(2), 0.0);
    EXPECT_DOUBLE_EQ(J(2, 2), -kolf * 2.0);
    EXPECT_EQ(Q(3), 0.0);
    // Exfiltration from below a dry surface node still flows, with the subsurface relative
    // permeability (1 at a positive head).
    heads(3, 0.3, 0.0);
    run();
    EXPECT_DOUBLE_EQ(Q(3), 2.0 * 0.3);
    // The derivatives match differences of the flux with the upstream side held.
    heads(2, 0.2, 0.3);  // infiltration through the obstructions
    heads(3, -0.5, -0.9);
    run();
    const Mat8x2 Jc = J;
    for (int j = 1; j <= 3; ++j) {
        const double q = Q(j), d = 1e-7;
        EXPECT_NEAR(Jc(j, 1), -(flux_moved(j, true, d) - q) / d, 1e-5) << j;
        EXPECT_NEAR(Jc(j, 2), -(flux_moved(j, false, d) - q) / d, 1e-5) << j;
    }
    // A balance pass forms the fluxes only.
    vd::do_mass_balance = true;
    run();
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(J(j, 1), 0.0);
}

// A surface at or below the smallest depth passes no water down; above it the conductance rises
// smoothly (3 t^2 - 2 t^3 of the depth above the smallest depth over the smallest depth) to its
// full value at twice the smallest depth, and the derivative by the overland depth follows it.
TEST_F(Exchange, MinimumDepthStopsInfiltration) {
    vd::useminolfdepthdownwardexch = true;
    vd::min_depth = 0.05;
    vd::obstsh(1) = 0.0;
    heads(1, -0.5, 0.04);
    heads(2, -0.5, 0.06);
    heads(3, -0.5, 0.12);
    run();
    EXPECT_EQ(Q(1), 0.0);
    EXPECT_NEAR(Q(2), 2.0 * (0.2 * 0.2 * (3.0 - 0.4)) * (-0.5 - 0.06), 1e-14);
    EXPECT_DOUBLE_EQ(Q(3), 2.0 * (-0.5 - 0.12));
    heads(3, -0.5, 0.05);
    run();
    EXPECT_EQ(Q(3), 0.0);
    // The derivative across the rise: minus the change of the flux with the overland depth.
    heads(3, -0.5, 0.07);
    run();
    const double q = Q(3), d = 1e-7;
    EXPECT_NEAR(J(3, 1), -(flux_moved(3, true, d) - q) / d, 1e-5);
    EXPECT_GT(J(3, 1), 2.0 * 0.4 * 0.4 * (3.0 - 0.8));  // more than the conductance: the switch rises
}

TEST_F(Exchange, InactiveElementBelowLeavesTheOutputsAlone) {
    vd::inactive(1) = 1;
    for (int j = 1; j <= 3; ++j) heads(j, 1.0, 0.0);
    for (int j = 1; j <= 3; ++j) ho(j) = 0.0;
    C.fill(3.0);
    Q.fill(-4.0);
    J.fill(5.0);
    tnw::compute_swgw_exchange(1, 1, u, 3, ho, p, C, Q, J);
    for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(C(j), 3.0);
        EXPECT_EQ(Q(j), -4.0);
        EXPECT_EQ(J(j, 1), 5.0);
    }
    IVec8 d{};
    Vec8 cd{}, qd{};
    Mat8x2 jd{};
    double wd = 9.0;
    vd::iprop_dual(1) = 1;
    vd::dual_continuum = true;
    tnw::compute_swgw_exchange_dual(1, 1, u, 3, ho, p, C, d, cd, qd, jd, wd);
    EXPECT_EQ(wd, 0.0);
    EXPECT_EQ(d(1), 0);
}

TEST_F(Exchange, ViscosityAndIceScaleTheConductance) {
    for (int j = 1; j <= 3; ++j) heads(j, -1.0, 0.0);
    vd::density = true;
    vd::const_visc = false;
    for (int k = 1; k <= 9; ++k) vd::viscf(k) = 2e-3;  // twice the reference viscosity
    vd::freezing_thawing = true;
    vd::nodal_ice_sat(1) = 0.5;  // head -1: saturation 0.5, frozen 0.25, relative permeability halved
    run();
    EXPECT_DOUBLE_EQ(C(1), 2.0 * 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(C(2), 2.0 * 0.5);
    // A relation whose unfrozen relative permeability is 0: no ice keeps the conductance, ice
    // closes it, and nothing undefined reaches the flux.
    vd::density = false;
    vd::mprops_unsat_type(1) = 2;
    vd::npstab_size.allocate(1);
    vd::nsktab_size.allocate(1);
    vd::npstab_size(1) = vd::nsktab_size(1) = 3;
    vd::pstab_pw.allocate(3, 1);
    vd::pstab_sw.allocate(3, 1);
    vd::sktab_sw.allocate(3, 1);
    vd::sktab_krw.allocate(3, 1);
    const double pw[] = {-10, -5, 0}, sw[] = {0.2, 0.4, 1.0}, ss[] = {0.0, 0.5, 1.0}, kr[] = {0.0, 0.0, 1.0};
    for (int i = 1; i <= 3; ++i) {
        vd::pstab_pw(i, 1) = pw[i - 1];
        vd::pstab_sw(i, 1) = sw[i - 1];
        vd::sktab_sw(i, 1) = ss[i - 1];
        vd::sktab_krw(i, 1) = kr[i - 1];
    }
    heads(1, -8.0, 0.0);
    heads(2, -8.0, 0.0);
    vd::nodal_ice_sat(2) = 0.0;
    run();
    EXPECT_EQ(C(1), 0.0);
    EXPECT_EQ(C(2), 2.0);
    EXPECT_TRUE(std::isfinite(Q(1)) && std::isfinite(J(1, 1)) && std::isfinite(J(1, 2)));
}

TEST_F(Exchange, DualContinuumTakesItsVolumeFractionOfTheExchange) {
    vd::processing_2d = 4;
    vd::olf_scheme = 1;
    vd::dual_continuum = true;
    vd::iprop_dual(1) = 1;
    vd::vol_fracd(1) = 0.3;
    for (int j = 1; j <= 3; ++j) {
        heads(j, 0.5, 0.1 * j);
        vd::hnew(j + 6) = -0.5;
    }
    tnw::testing::Element2d el{1, 2, 3};
    for (int j = 1; j <= 3; ++j) el.unknowns(j) = u(j);
    el.run();
    const Vec8 cx = el.cx, qx = el.qx;
    const Mat8x2 jx = el.jx;
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(el.dual(j), j + 6);
        EXPECT_NEAR(el.cd(j), 0.5 / 3 * 0.3 * 2.0, 1e-14);
        // The surface is upstream of the dual node: infiltration through the obstructions.
        EXPECT_NEAR(el.qd(j), tnw::relative_k_olf(0.1 * j, 0.4) * el.cd(j) * (-0.5 - 0.1 * j), 1e-14);
    }
    vd::dual_continuum = false;
    el.run();
    const double share = 0.5 / 3;  // area / n over the unit coupling length
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(cx(j), 0.7 * el.cx(j), 1e-14);
        EXPECT_NEAR(qx(j), 0.7 * el.qx(j), 1e-14);
        EXPECT_NEAR(jx(j, 1), 0.7 * el.jx(j, 1), 1e-9);
        EXPECT_NEAR(jx(j, 2), 0.7 * el.jx(j, 2), 1e-9);
        EXPECT_NEAR(el.cx(j), share * 2.0, 1e-14);
    }
}

TEST(FractureExchange, UpstreamRelativePermeabilityAndDerivatives) {
    tnw::testing::flow2d_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tnw::testing::pseudo_soil_zones(-2.0);
    vd::epsilon = 1e-7;
    vd::epsinv = 1e7;
    IVec8 f{}, p{};
    Vec8 hf{}, C{}, Q{};
    Mat8x2 J{};
    for (int j = 1; j <= 3; ++j) {
        p(j) = j;
        f(j) = j + 3;
        C(j) = 0.5 * j;
    }
    const double hp[] = {-0.7, -1.5, -0.5}, hfr[] = {-0.7, 0.5, -1.5};
    for (int j = 1; j <= 3; ++j) {
        vd::hnew(j) = hp[j - 1];
        hf(j) = hfr[j - 1];
    }
    tnw::compute_fracgw_exchange(1, f, 3, hf, p, C, Q, J);
    // Equal values: the fracture is upstream.
    EXPECT_EQ(Q(1), 0.0);
    EXPECT_NEAR(J(1, 1), C(1), 1e-8);
    EXPECT_EQ(J(1, 2), -C(1));
    // Into the matrix with relative permeability 1 whatever the matrix saturation.
    EXPECT_DOUBLE_EQ(Q(2), 1.0 * C(2) * (-1.5 - 0.5));
    // Out of the matrix with the matrix's relative permeability.
    EXPECT_DOUBLE_EQ(Q(3), 0.75 * C(3) * (-0.5 + 1.5));
    const double d = 1e-7;
    vd::hnew(3) += d;
    Vec8 Q2{};
    Mat8x2 J2{};
    tnw::compute_fracgw_exchange(1, f, 3, hf, p, C, Q2, J2);
    EXPECT_NEAR(J(3, 2), -(Q2(3) - Q(3)) / d, 1e-6);
    vd::hnew(3) -= d;
    vd::do_mass_balance = true;
    tnw::compute_fracgw_exchange(1, f, 3, hf, p, C, Q2, J2);
    EXPECT_EQ(Q2(3), Q(3));
    EXPECT_EQ(J2(3, 1), 0.0);
    EXPECT_EQ(J2(3, 2), 0.0);
}

TEST_F(Exchange, DebugRecordsOfTheWatchedNodes) {
    tnw::testing::TempDir dir;
    vd::idbg = 1234;
    tnw::rt::open(vd::idbg, "vr.dbg");
    vd::debug_olf = true;
    vd::nwatch = 1;
    vd::watch.allocate(100);
    vd::watch(1) = 2;
    heads(1, 0.5, 0.1);
    heads(2, 0.6, 0.1);
    heads(3, -0.5, 0.1);
    run();
    tnw::rt::close(vd::idbg);
    std::ifstream in("vr.dbg");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Only the watched pair, flux block then derivative block.
    EXPECT_EQ(text.find("@@@@@@@@@@@@@@@@@@ debug_print: Overland flow"),
              text.rfind("@@@@@@@@@@@@@@@@@@ debug_print"));
    const std::string order[] = {"Simulation time:",
                                 "rhsexch for element:",
                                 "Porous media node:",
                                 "Overland node:",
                                 "krws:",
                                 "amatexch:",
                                 "rhsexch:",
                                 "head olf:",
                                 "head pm:",
                                 "pm is upstream",
                                 "jacob_exch for element:",
                                 "krws_eps_olf:",
                                 "krws_eps_pm:",
                                 "jacob_exch(i,1):",
                                 "jacob_exch(i,2):"};
    std::size_t at = 0;
    for (const std::string& label : order) {
        const std::size_t p = text.find(label, at);
        ASSERT_NE(p, std::string::npos) << label << "\n" << text;
        at = p;
    }
    EXPECT_NE(text.find("Overland node:            5\n"), std::string::npos) << text;
}

}  // namespace
