/*
 * Checks how fractures hold and conduct water, first through the single relations (saturation,
 * relative permeability, porosity, depth tables, pair weights) and then through whole fracture
 * elements. Each test begins with one_fracture_zone, which resets the shared global state to one
 * unit-square fracture; overrides of single switches or tables must follow that call or they are
 * lost. Expected values come from formulas written out in the tests, or from the ratio to an
 * earlier element run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "element_2d_fixture.h"
#include "flow2d_fixture.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::IMat8;
using tnw::Mat8;
using tnw::Vec8;

// Clears the two form switches itself because flow2d_model leaves them alone and other tests turn
// them on. With a transition head of -1, pseudo-soil saturation is simply 1 + h between -1 and 0.
void one_fracture_zone() {
    tnw::testing::flow2d_model({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    tnw::testing::pseudo_soil_zones(-1.0);
    vd::wang_naram = vd::cey_aperture_function = false;
    vd::tensn = 0.07;
    vd::rho = 1000.0;
    vd::grav = 9.81;
}

// Both results start at -1, outside the valid range, so a call that leaves an output unset fails
// the comparison. Pass null for kr when only the saturation matters.
double sat(int z, double h, double* kr = nullptr) {
    double s = -1, k = -1;
    tnw::compfunc_frac(1, z, h, s, k);
    if (kr) *kr = k;
    return s;
}

TEST(FractureRelations, PseudoSoil) {
    one_fracture_zone();
    double kr = 0;
    EXPECT_DOUBLE_EQ(sat(1, -0.5, &kr), 0.5);
    EXPECT_DOUBLE_EQ(kr, 0.5);
    // Just above the transition head the linear law still gives 0.0005, which is below the
    // constant 0.001 used from -1 downwards, so that constant must not act as a lower bound here.
    EXPECT_NEAR(sat(1, -0.9995), 0.0005, 1e-15);
    EXPECT_DOUBLE_EQ(sat(1, -1.0), 0.001);
    EXPECT_DOUBLE_EQ(sat(1, -3.0), 0.001);
    EXPECT_DOUBLE_EQ(sat(1, 0.2), 1.0);
}

TEST(FractureRelations, WangNarasimhan) {
    one_fracture_zone();
    vd::wang_naram = true;
    vd::bch = 0.5, vd::beta_h = 2000.0, vd::bcv = 2.0, vd::beta_v = 500.0;
    vd::fprops_unsat_type.allocate(2);
    vd::fprops_unsat_type.fill(1);
    double kr = 0;
    // Exactly 1 from -0.001 up, the formula just below.
    EXPECT_EQ(sat(1, -0.001, &kr), 1.0);
    EXPECT_EQ(kr, 1.0);
    // This head lies just below the cutoff, so the formula applies: x = 500 * 1.427e-5 / 0.0011,
    // about 6.49, and sw is about 0.989, clearly distinct from 1.
    const double h = -0.0011, cb = 2.0 * 500.0;  // zone 2 is vertical
    const double x = 500.0 * (-2 * 0.07 / (1000.0 * 9.81)) / h, e = std::exp(-x);
    const double sw = (2 - (2 + 2 * x + x * x) * e + cb * (1 - (1 + x) * e)) / (cb + 2);
    const double k = (24 - (x * x * x * x + 4 * x * x * x + 12 * x * x + 24 * x + 24) * e +
                      cb * (6 - (x * x * x + 3 * x * x + 6 * x + 6) * e)) /
                     (6 * (cb + 4));
    EXPECT_NEAR(tnw::sw_frac_wang(2, h), sw, 1e-15);
    EXPECT_NEAR(tnw::krw_frac_wang(2, h), k, 1e-15);
    // The pseudo-soil zone is evaluated by the Wang-Narasimhan functions.
    EXPECT_NEAR(sat(2, h, &kr), sw, 1e-15);
    EXPECT_NEAR(kr, k, 1e-15);
    // Rising towards 0 the values grow to 1; zone 1 holds the horizontal parameters.
    double last = 0.0;
    for (double hh : {-1.0, -0.1, -0.01, -0.0011}) {
        const double s = tnw::sw_frac_wang(1, hh);
        EXPECT_GT(s, last) << hh;
        last = s;
    }
    EXPECT_NEAR(last, 1.0, 1e-3);
    // The product cb is 1000 in both zones (0.5 * 2000 and 2 * 500), so the values differ through
    // beta alone: x is about 2.85 in zone 1 and 0.71 in zone 2.
    EXPECT_NE(tnw::sw_frac_wang(1, -0.01), tnw::sw_frac_wang(2, -0.01));
}

TEST(FractureRelations, ApertureCapillaryForm) {
    one_fracture_zone();
    vd::fprops_unsat_type(1) = 3;
    vd::cey_aperture_function = true;
    vd::cey_cos_theta = 0.8;
    vd::cey_bclambda = 1.5;
    vd::ap(1) = 2e-4;
    vd::swrf.allocate(1);
    vd::swrf(1) = 0.1;
    // The fracture stays full down to this head, -0.112 / 1.962 or about -0.0571. At twice the
    // head the ratio is 0.5, so the saturation is 0.1 + 0.3536 * 0.9, about 0.418.
    const double he = -2 * 0.07 * 0.8 / (2e-4 * 1000.0 * 9.81);
    double kr = 0;
    EXPECT_EQ(sat(1, he, &kr), 1.0);
    EXPECT_EQ(kr, 1.0);
    EXPECT_NEAR(sat(1, 2 * he, &kr), 0.1 + std::pow(0.5, 1.5) * 0.9, 1e-15);
    EXPECT_NEAR(kr, std::pow(0.5, 2.5 * 1.5 + 2), 1e-15);
}

TEST(FractureRelations, ElementNodesAndBalancePasses) {
    one_fracture_zone();
    Vec8 h{}, ho{}, hp{}, So{}, S{}, K{}, Sp{}, Kp{};
    for (int j = 1; j <= 3; ++j) {
        h(j) = -0.2 * j;
        ho(j) = -0.1 * j;
        hp(j) = h(j) + 1e-3;
    }
    // Each output is tied to its own head array: old head -0.2 at node 2 gives 0.8, new head -0.6
    // at node 3 gives 0.4, shifted head -0.199 at node 1 gives 0.801.
    tnw::compute_nlterms_frac(1, 1, h, 3, So, S, K, ho, hp, Sp, Kp);
    EXPECT_DOUBLE_EQ(So(2), 0.8);
    EXPECT_DOUBLE_EQ(S(3), 0.4);
    EXPECT_DOUBLE_EQ(K(3), 0.4);
    EXPECT_NEAR(Kp(1), 0.801, 1e-14);
    vd::do_mass_balance = true;
    Sp.fill(-5.0);
    tnw::compute_nlterms_frac(1, 1, h, 3, So, S, K, ho, hp, Sp, Kp);
    EXPECT_EQ(Sp(1), -5.0);
}

TEST(FractureProperties, PorosityAndDepthTables) {
    one_fracture_zone();
    vd::fzpor(1) = 0.35;
    EXPECT_EQ(tnw::fracture_porosity(1, 1e-9), 0.35);
    vd::fpor_perm = true;
    vd::matpor = 0.2;
    vd::ffreq = 0.0;
    EXPECT_EQ(tnw::fracture_porosity(1, 1e-9), 0.2);
    vd::ffreq = 2.0;
    vd::visc = 1e-3;
    // With ffreq 2 the fracture share c is about 4.04e-5 and matpor applies to the remainder, so
    // the result is 0.2 + 0.8 * c.
    const double c = std::cbrt(162 * 1e-9 * 1e-3 / 1000.0 / 9.81 * 4.0);
    EXPECT_NEAR(tnw::fracture_porosity(1, 1e-9), c + (1 - c) * 0.2, 1e-15);
    vd::nfk_table = 3;
    vd::fk_depth.allocate(3);
    vd::fk_value.allocate(3);
    vd::fk_depth_perc.allocate(2, 3);
    vd::fk_value_perc.allocate(2, 3);
    const double d[] = {1, 5, 10}, v[] = {1e-3, 1e-4, 1e-6};
    for (int i = 1; i <= 3; ++i) {
        vd::fk_depth(i) = vd::fk_depth_perc(2, i) = d[i - 1];
        vd::fk_value(i) = v[i - 1];
        vd::fk_value_perc(2, i) = 2 * v[i - 1];
    }
    EXPECT_EQ(tnw::frack_depth_from_table(0.5), 1e-3);
    EXPECT_EQ(tnw::frack_depth_from_table(1.0), 1e-3);
    EXPECT_NEAR(tnw::frack_depth_from_table(3.0), 0.5 * (1e-3 + 1e-4), 1e-18);
    EXPECT_EQ(tnw::frack_depth_from_table(10.0), 1e-6);
    EXPECT_EQ(tnw::frack_depth_from_table(50.0), 1e-6);
    EXPECT_NEAR(tnw::frack_depth_from_table_perc(2, 7.5), 2 * 0.5 * (1e-4 + 1e-6), 1e-18);
    // Depths beyond either end take the end value, so a NaN, which fails every ordered comparison,
    // is used to reach the error exit. EXPECT_EXIT runs the call in a child process.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EXIT(tnw::frack_depth_from_table(nan), ::testing::ExitedWithCode(1),
                "Depth value is outside fracture depth from permeability table\\.");
    EXPECT_EXIT(tnw::frack_depth_from_table_perc(2, nan), ::testing::ExitedWithCode(1),
                "Depth value is outside fracture depth from permeability percentile table\\.");
}

TEST(FractureProperties, PairWeights) {
    one_fracture_zone();
    Vec8 h{}, z{}, kr{};
    h(1) = 1.0, h(2) = 2.0, h(3) = 1.5;
    z(3) = -0.5;  // total head 1.0, a tie with node 1
    kr(1) = 0.2, kr(2) = 0.6, kr(3) = 0.9;
    IMat8 U{};
    Mat8 W{};
    vd::upstream = true;
    vd::uwharmonic = false;
    tnw::weighting_krw_frac(h, z, 3, U, W, kr);
    EXPECT_EQ(U(1, 2), 2);
    EXPECT_EQ(U(2, 1), 2);
    EXPECT_EQ(W(1, 2), 0.6);
    EXPECT_EQ(U(1, 3), 1);  // a tie goes to the row node
    EXPECT_EQ(U(3, 1), 3);
    // The tie makes W unsymmetric: for the same pair, row 1 takes its own 0.2 and row 3 its own
    // 0.9.
    EXPECT_EQ(W(1, 3), 0.2);
    EXPECT_EQ(W(3, 1), 0.9);
    vd::uwharmonic = true;
    // The factor moves the weight between the pair's two values: 1 gives the upstream 0.6, 0 the
    // downstream 0.2.
    for (double wgt : {1.0, 0.0}) {
        vd::upwfactor = wgt;
        tnw::weighting_krw_frac(h, z, 3, U, W, kr);
        EXPECT_NEAR(W(1, 2), wgt == 1.0 ? 0.6 : 0.2, 1e-15) << wgt;
    }
    vd::upstream = false;
    tnw::weighting_krw_frac(h, z, 3, U, W, kr);
    EXPECT_EQ(U(1, 2), 0);
    EXPECT_NEAR(W(1, 2), (0.2 - 0.6) / std::log(0.2 / 0.6), 1e-15);
}

// A saturated steady fracture square between two 3-D elements: the conductance matrix scales with
// the fracture conductivity.
class FractureElement : public ::testing::Test {
  protected:
    void SetUp() override {
        one_fracture_zone();
        vd::processing_2d = 2;
        vd::saturated = true;
        vd::steady_state = true;
        vd::frack(1) = 0.5;
    }
    double conductance() {
        tnw::testing::Element2d el{1, 2, 3, 4};
        el.run();
        return el.A(1, 2);
    }
};

TEST_F(FractureElement, PermafrostTakesTheSmallestFrozenConductivity) {
    const double own = conductance();
    // Three 3-D elements, the fracture between elements 2 and 3, both of zone 1; conductivities by
    // zone (two zones).
    vd::ne = 3;
    vd::iprop.allocate(3);
    // Element 1 does not touch the fracture, and its zone 2 has the lowest conductivity, so
    // picking the wrong element or zone changes the result. The smallest component of zone 1 is
    // kyy = 0.05, a tenth of frack.
    vd::iprop(1) = 2, vd::iprop(2) = 1, vd::iprop(3) = 1;
    vd::kxx.allocate(2), vd::kyy.allocate(2), vd::kzz.allocate(2);
    vd::kxx(1) = 0.3, vd::kyy(1) = 0.05, vd::kzz(1) = 0.2;
    vd::kxx(2) = 0.01, vd::kyy(2) = 0.01, vd::kzz(2) = 0.01;
    vd::permafrost_3d_element.allocate(3);
    vd::permafrost_frac_element.allocate(1);
    vd::ifrac_3d_elem_map(1, 1) = 2;
    vd::ifrac_3d_elem_map(1, 2) = 3;
    vd::num_perm_elems = 1;
    vd::permafrost_3d_element(2) = 1;
    EXPECT_DOUBLE_EQ(conductance(), own);  // one side unfrozen
    EXPECT_FALSE(vd::permafrost_frac_element(1));
    vd::permafrost_3d_element(3) = 1;
    EXPECT_NEAR(conductance(), own * 0.05 / 0.5, 1e-15);
    EXPECT_TRUE(vd::permafrost_frac_element(1));
    // Conductivities by element.
    vd::k_variable = true;
    vd::kxx.allocate(3), vd::kyy.allocate(3), vd::kzz.allocate(3);
    vd::kxx.fill(1.0), vd::kyy.fill(1.0), vd::kzz.fill(1.0);
    vd::kzz(3) = 0.02;
    EXPECT_NEAR(conductance(), own * 0.02 / 0.5, 1e-15);
    // A fracture on the mesh's edge, one side only.
    vd::ifrac_3d_elem_map(1, 1) = 0;
    EXPECT_NEAR(conductance(), own * 0.02 / 0.5, 1e-15);
}

TEST_F(FractureElement, ExchangeCoefficientsAndLeakageAreas) {
    vd::frac_scheme = 1;
    vd::saturated = false;
    vd::steady_state = false;
    vd::frac_couple_k(1) = 3.0;
    vd::frac_couple_length(1) = 0.5;
    // Positive heads keep the nodes saturated, so the coefficient is not reduced. Each corner
    // holds a quarter of the unit square: 3 * 0.25 / 0.5 = 1.5.
    for (int k = 1; k <= 4; ++k) vd::hnew(k) = vd::hold(k) = 0.5;
    tnw::testing::Element2d el{1, 2, 3, 4};
    el.run();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(el.cf(k), 3.0 * 0.25 / 0.5);
        EXPECT_DOUBLE_EQ(vd::frac_leakage_area(k), 0.25);
    }
    // With impmat on, the exchange vanishes but the areas are still formed, and the second run
    // must give 0.25 again, not a sum of 0.5.
    vd::impmat = true;
    el.run();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(el.cf(k), 0.0);
        EXPECT_DOUBLE_EQ(vd::frac_leakage_area(k), 0.25);
    }
}

}  // namespace
