/*
 * Checks how silica reaction at the nodes changes quartz, porosity and surface area, and how the
 * new porosity sets the element conductivities. silica_model builds one element whose state is in
 * balance, and the reaction rate is the single input that differs between the tests. Expected
 * values are recomputed from the same formulas, so a change to the update's order or to its
 * reference values shows up here.
 */
#include "velmora/update/material_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "updatefixture.h"
#include "velmora/chemistry/power.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// One block element and a ninth node that no element uses; quartz 0.6 and other solids 0.1 at
// every node (porosity 0.3), no temperature or ion species, no fractures.
void silica_model(double rate) {
    testing::update_mesh(1, 1, 1, 1.0);
    // Raised after the mesh is built, so the arrays below get a ninth entry while the element
    // still uses nodes 1 to 8.
    vd::nn = 9;
    for (auto* a : {&vd::nodal_por, &vd::nodal_por_old, &vd::init_nodal_por, &vd::abs_por_change,
                    &vd::nodal_surfarea, &vd::nodal_surfarea_old, &vd::qz_fraction, &vd::qz_fraction_old,
                    &vd::nodal_reac_rate, &vd::other_fraction, &vd::nodal_abs_kxx_change,
                    &vd::nodal_abs_kyy_change, &vd::nodal_abs_kzz_change})
        a->allocate(vd::nn);
    vd::qz_fraction.fill(0.6);
    vd::other_fraction.fill(0.1);
    vd::nodal_por.fill(0.3);
    vd::init_nodal_por.fill(0.3);
    vd::nodal_surfarea.fill(5.0);
    vd::nodal_reac_rate.fill(rate);
    for (auto* a : {&vd::el_kxx, &vd::el_kyy, &vd::el_kzz, &vd::el_kxx_old, &vd::el_kyy_old, &vd::el_kzz_old,
                    &vd::init_el_kxx, &vd::init_el_kyy, &vd::init_el_kzz, &vd::abs_kxx_change,
                    &vd::abs_kyy_change, &vd::abs_kzz_change, &vd::el_por})
        a->allocate(vd::ne);
    vd::init_el_kxx.fill(2.0);
    vd::init_el_kyy.fill(2.0);
    vd::init_el_kzz.fill(1.0);
    // Differs from the initial 2.0, so a result of 2 proves that conductivity is derived from the
    // initial value and not from the current one.
    vd::el_kxx.fill(1.5);
    vd::fractures = false;
    vd::density = false;
    vd::itemperature = 0;
    vd::isodium = vd::ipotassium = vd::icalcium = vd::imagnesium = vd::ichloride = vd::isulphate = 0;
    vd::ihydrogencarbonate = vd::icarbonate = 0;
    vd::rho = 1000.0;
    vd::delta = 1.0;
    vd::critical_porosity = 0.05;
    // Differs from the nodal area of 5, which tells a recomputed area from one left alone.
    vd::init_surf_area = 4.0;
    // Quartz share of the solids, 0.6 / (0.6 + 0.1); with it the quartz ratio in the area formula
    // starts at exactly 1.
    vd::init_qz_percent = 0.6 / 0.7;
    vd::ilst = 0;
}

TEST(UpdateMaterialProperties, ZeroRateKeepsTheRockAndRecomputesConductivityFromTheInitial) {
    silica_model(0.0);
    // The second call shows that nothing compounds from step to step.
    for (int call = 0; call < 2; ++call) {
        update_material_properties();
        EXPECT_DOUBLE_EQ(vd::qz_fraction(1), 0.6);
        EXPECT_NEAR(vd::nodal_por(1), 0.3, 1e-15);
        EXPECT_DOUBLE_EQ(vd::nodal_surfarea(1), 5.0);
        EXPECT_NEAR(vd::el_kxx(1), 2.0, 1e-12);  // porosity at its initial mean: x = 1
        EXPECT_NEAR(vd::nodal_abs_kzz_change(1), 0.0, 1e-12);
        // Node 9 has no element to average over, and its change must still come out as 0.
        EXPECT_DOUBLE_EQ(vd::nodal_abs_kxx_change(9), 0.0);
    }
    // After two calls the old value is the 2 that the first call produced, no longer the starting
    // 1.5.
    EXPECT_NEAR(vd::el_kxx_old(1), 2.0, 1e-12);
}

TEST(UpdateMaterialProperties, DissolutionOpensThePoresAndRaisesConductivity) {
    const double r = 1.0;
    silica_model(r);
    update_material_properties();
    // About 0.02267, so quartz falls from 0.6 to 0.57733 and porosity rises from 0.3 to 0.32267.
    const double f = 0.0600843 / 2650.0 * 1.0 * r * 1000.0 / (1.0 + 0.0 / 1000.0);
    const double qz = 0.6 - f;
    const double por = 1.0 - qz - 0.1;
    EXPECT_NEAR(vd::qz_fraction(1), qz, 1e-12);
    EXPECT_NEAR(vd::nodal_por(1), por, 1e-12);
    EXPECT_NEAR(vd::qz_fraction_old(1), 0.6, 1e-15);
    // The surface area uses the porosity of the step before (it is updated first).
    EXPECT_NEAR(vd::nodal_surfarea(1), 4.0 * std::pow(0.3 / 0.3 * 0.6 / (0.7 * (0.6 / 0.7)), 2.0 / 3.0),
                1e-12);
    // Porosity scaled to 0 at the critical and 1 at the initial value; here 0.27267 / 0.25 is
    // about 1.091, which makes 1 - x^1.58 negative. The guarded power then has to return a
    // negative number for conductivity to exceed 2.
    const double x = (por - 0.05) / (0.3 - 0.05);
    // Beyond the initial porosity the guarded power of a negative base applies.
    EXPECT_NEAR(vd::el_kxx(1), 2.0 * (1.0 - power(1.0 - power(x, 1.58), 0.46)), 1e-9);
    EXPECT_GT(vd::el_kxx(1), 2.0);
    EXPECT_NEAR(vd::nodal_abs_kxx_change(1), vd::el_kxx(1) - 2.0, 1e-12);
    EXPECT_NEAR(vd::abs_por_change(1), por - 0.3, 1e-12);
}

}  // namespace
}  // namespace tnw
