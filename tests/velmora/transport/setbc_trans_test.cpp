// The transport boundary-condition records: nodal mass flux, unsupported types, and uniform mass
// removal by depth with its three estimators.
#include "velmora/transport/setbc_trans.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "support/bcwriter.h"
#include "support/flowsystem.h"
#include "support/tempdir.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "transport_bc_fixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/read_bc.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace vr_data;

class SetBcTrans : public ::testing::Test {
  protected:
    // A block column of two layers; the records on node set "nodes".
    void build(const std::vector<testing::BcCondition>& cs, const std::vector<int>& nodes) {
        prefix = "run";
        sim_time = 5.0;
        delta = 2.0;
        testing::makecolumn(testing::ColumnKind::block, 2);
        testing::writenodeset("run", "nodes", nodes);
        testing::BcFile f;
        f.conditions = cs;
        testing::writebcfileforprefix("run", f);
        read_bc();
        testing::fillsystem(true);
        gb.fill(0.0);
        testing::transport_state(2);
        for (auto* a : {&qbc_nodalmassflux, &qbc_uniformmassremoval, &qbc_specifiedheatflux}) {
            a->allocate(nunk);
            a->fill(0.0);
        }
        existbc_nodalmassflux = existbc_uniformmassremoval = existbc_specifiedheatflux = true;
        elementsearchmod::initelementsearch(ne, ne2d, nln, nz, in, x, y, z);
        // Top-layer columns: each sheet position lies in the one 2-D element.
        nodetoelem2dindptr.allocate(5);
        nodetoelem2dindices.allocate(4);
        for (int c = 1; c <= 5; ++c) nodetoelem2dindptr(c) = c;
        nodetoelem2dindices.fill(1);
        dual_continuum = false;
        por_variable = false;
        por.allocate(1);
        por(1) = 0.4f;
        satpm_old.allocate(ne);
        satpm_old.fill(0.5);
        bdens.allocate(1);
        bdens(1) = 2.0;
        kd_rand = false;
        // Linear sorption, Kd 0.5 for every species, no scaling.
        processing_3d = 1;
        max_nkdsc = 0;
        for (auto* a : {&langmuir_pm, &freundlich_pm}) {
            a->allocate(2);
            a->fill(0);
        }
        dkd.allocate(2, 1);
        dkd.fill(kKd);
    }
    static constexpr double kKd = 0.5;
    static testing::BcCondition record(int type, double v, double on = 0.0) {
        testing::BcCondition c;
        c.type = type;
        c.equation = 2;
        c.setname = "nodes";
        c.times = {on, on + 10.0};
        c.values = {v, v};
        return c;
    }
    testing::TempDir dir;
};

TEST_F(SetBcTrans, NodalMassFlux) {
    build({record(34, 1.5)}, {3, 7});
    setbc_trans(2);
    for (int n : {3, 7}) {
        EXPECT_EQ(gb(n), 1.5);
        EXPECT_EQ(gb2(n), 1.5);
        EXPECT_EQ(transbcflux(n, 2), 1.5);
        EXPECT_EQ(qbc_nodalmassflux(n), 1.5);
    }
    EXPECT_EQ(cflbcmf_flowbcformat(2), 3.0);
    EXPECT_EQ(gb(4), 0.0);
}

// A concentration carried by the flow boundaries' flux at the node, signed as they store it:
// water entering brings mass, water leaving takes it away, a node without flux gets nothing.
TEST_F(SetBcTrans, NodalMassFluxByConcentrationFollowsTheFlowSign) {
    build({record(38, 2.0)}, {3, 7, 9});
    existbc_head = true;
    qbc_head.allocate(nunk);
    qbc_head.fill(0.0);
    qbc_head(3) = 0.5;
    qbc_head(7) = -0.25;
    setbc_trans(2);
    EXPECT_EQ(gb(3), 1.0);
    EXPECT_EQ(gb(7), -0.5);
    EXPECT_EQ(gb(9), 0.0);
    EXPECT_EQ(transbcflux(7, 2), -0.5);
    EXPECT_EQ(qbc_nodalmassflux(3), 1.0);
    EXPECT_EQ(cflbcmf_flowbcformat(2), 0.5);
}

// A heat flux per unit area over a face: each of the face's four nodes takes a quarter of the
// face's total, q A.
TEST_F(SetBcTrans, SpecifiedHeatFluxSpreadsOverTheFaceNodes) {
    testing::writefaceset("run", "roof", {{2, 2}});
    auto c = record(35, 3.0);
    c.setname = "roof";
    build({c}, {1});
    setbc_trans(2);
    std::array<int, 4> pos{};
    ASSERT_EQ(faces::facepositions(2, pos), 4);
    double a[3], b[3];
    const int n0 = in(pos[0], 2), n1 = in(pos[1], 2), n3 = in(pos[3], 2);
    a[0] = x(n1) - x(n0), a[1] = y(n1) - y(n0), a[2] = z(n1) - z(n0);
    b[0] = x(n3) - x(n0), b[1] = y(n3) - y(n0), b[2] = z(n3) - z(n0);
    const double area =
        std::hypot(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    ASSERT_GT(area, 0.0);
    EXPECT_NEAR(mflux_temp_flowbcformat(2), 3.0 * area, 1e-12);
    double total = 0.0;
    for (int u = 1; u <= nunk; ++u) {
        bool on_face = false;
        for (int p : pos) on_face = on_face || in(p, 2) == u;
        EXPECT_NEAR(gb(u), on_face ? 0.75 * area : 0.0, 1e-12) << u;
        EXPECT_EQ(qbc_specifiedheatflux(u), gb(u)) << u;
        total += gb(u);
    }
    EXPECT_NEAR(total, 3.0 * area, 1e-12);
}

TEST_F(SetBcTrans, UnsupportedTypeStopsOnlyWhenActive) {
    build({record(39, 1.0, 20.0)}, {3});
    setbc_trans(1);
    EXPECT_EQ(gb(3), 0.0);
    sim_time = 25.0;
    EXPECT_EXIT(setbc_trans(1), ::testing::ExitedWithCode(1),
                "SetBc_Trans: Unsupported boundary condition type");
}

// A positive depth removes the layer's dissolved and sorbed mass in one step; the estimators read
// a linear field at the node, at the element's centre and below the two triangle centroids. The
// sorbed mass removed is the layer's rho_b S(c) V, what the balance books: kd c under the linear
// isotherm, the isotherm's value (not its slope at the element mean times c) under Langmuir's.
TEST_F(SetBcTrans, UniformRemovalTakesTheLayerInOneStep) {
    const double d = 0.5;
    // Top nodes 9 and 10, node 1 (lowest sheet, still under the top element), node 11 without depth.
    build({record(41, d)}, {9, 10, 1});
    auto f = [](int n) { return 1.0 + 2.0 * x(n) + 3.0 * y(n) + 0.5 * z(n); };
    for (int n = 1; n <= nn; ++n) cold(nunk + n) = f(n);
    const double V = 1.0 * 1.0 * d / 4.0, theta = 0.4f * 0.5;
    constexpr double capacity = 0.8, affinity = 0.5;
    langmuir_capacity.allocate(2, 1);
    langmuir_affinity.allocate(2, 1);
    langmuir_capacity.fill(capacity);
    langmuir_affinity.fill(affinity);
    struct Case {
        int option;
        double c9;  // the estimated concentration at node 9 = (0, 0, 2)
    };
    for (const bool langmuir : {false, true}) {
        langmuir_pm(2) = langmuir ? 1 : 0;
        // The layer's mass per unit volume at c: dissolved and sorbed (bulk density 2).
        auto sorbed = [&](double c) {
            return 2.0 * (langmuir ? capacity * affinity * c / (1.0 + affinity * c) : kKd * c);
        };
        auto mass = [&](double c) { return theta * c + sorbed(c); };
        for (const Case c : {Case{1, 2.0}, Case{2, 1.0 + 1.0 + 1.5 + 0.75},
                             Case{3, 1.0 + 0.5 + 0.75 + 0.5 * (2.0 - d / 2.0)}}) {
            SCOPED_TRACE(std::string(langmuir ? "Langmuir" : "linear") + ", option " +
                         std::to_string(c.option));
            gb.fill(0.0);
            gb2.fill(0.0);
            mflux_unifout_dissolved.fill(0.0);
            mflux_unifout_adsorbed.fill(0.0);
            bc_data::bc_parameters(10, 1) = c.option;
            elementsearchmod::usenearest = false;
            elementsearchmod::verbosewarn = true;
            setbc_trans(2);
            const double D = -V * c.c9 * theta / delta, S = -V * sorbed(c.c9) / delta;
            EXPECT_NEAR(gb(9), D + S, 1e-12);
            EXPECT_NEAR(qbc_uniformmassremoval(9), D + S, 1e-12);
            EXPECT_NEAR(transbcflux(9, 2), D + S, 1e-12);
            // The step leaves no sorbed mass: the removal is the layer's dissolved plus sorbed mass.
            EXPECT_NEAR(-gb(9) * delta, V * mass(c.c9), 1e-12);
            if (c.option == 1) {
                EXPECT_NEAR(gb(1), -V * mass(f(1)) / delta, 1e-12) << "top layer for a lower node";
            }
            EXPECT_EQ(gb(11), 0.0);
            EXPECT_FALSE(elementsearchmod::usenearest);
            EXPECT_TRUE(elementsearchmod::verbosewarn);
            transbcflux.fill(0.0);
        }
    }
    langmuir_pm(2) = 0;
    // The interpolation switches come back as the caller had them.
    elementsearchmod::usenearest = true;
    elementsearchmod::verbosewarn = false;
    setbc_trans(2);
    EXPECT_TRUE(elementsearchmod::usenearest);
    EXPECT_FALSE(elementsearchmod::verbosewarn);
    elementsearchmod::usenearest = false;
    elementsearchmod::verbosewarn = true;
}

// Over a dry top element (no water) the dissolved share is nothing and the sorbed share is the
// layer's sorbed mass, kd rho_b V c, for each estimator: finite, not a division by zero.
TEST_F(SetBcTrans, UniformRemovalOverADryElement) {
    const double d = 0.5;
    build({record(41, d)}, {9});
    satpm_old.fill(0.0);
    for (int n = 1; n <= nn; ++n) cold(nunk + n) = 1.0 + 2.0 * x(n) + 3.0 * y(n) + 0.5 * z(n);
    const double V = 1.0 * 1.0 * d / 4.0;
    for (const auto& [option, c9] : {std::pair{1, 2.0}, std::pair{2, 1.0 + 1.0 + 1.5 + 0.75},
                                     std::pair{3, 1.0 + 0.5 + 0.75 + 0.5 * (2.0 - d / 2.0)}}) {
        SCOPED_TRACE(option);
        gb.fill(0.0);
        mflux_unifout_dissolved.fill(0.0);
        mflux_unifout_adsorbed.fill(0.0);
        bc_data::bc_parameters(10, 1) = option;
        setbc_trans(2);
        const double S = -kKd * 2.0 * V * c9 / delta;
        EXPECT_NEAR(gb(9), S, 1e-12 * std::fabs(S));
        EXPECT_NEAR(mflux_unifout_adsorbed(2), S, 1e-12 * std::fabs(S));
        EXPECT_NEAR(mflux_unifout_dissolved(2), 0.0, 1e-12 * std::fabs(S));
    }
}

TEST_F(SetBcTrans, NoDepthNoRemovalAndABadOption) {
    build({record(41, 0.0)}, {9});
    bc_data::bc_parameters(10, 1) = 7;
    setbc_trans(1);
    EXPECT_EQ(gb(9), 0.0) << "a depth of 0 removes nothing, the option is not asked";
    build({record(41, 0.3)}, {9});
    bc_data::bc_parameters(10, 1) = 7;
    EXPECT_EXIT(setbc_trans(1), ::testing::ExitedWithCode(1),
                "Uniform mass removal by depth invalid approximation option.");
}

}  // namespace
}  // namespace tnw
