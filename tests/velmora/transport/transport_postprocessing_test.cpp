// Post-processing of a transport step: limits and their reports, the NaN stop, the largest change,
// the first-type re-imposition and the silica block of the reaction rates.
#include "velmora/transport/transport_postprocessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rt/listio.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "transport_bc_fixture.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace vr_data;

class PostProcessing : public ::testing::Test {
  protected:
    void SetUp() override {
        nn = 3;
        nunk = 6;
        testing::transport_state(2);
        nbc2tot = nbc3tot = 0;
        testing::first_type_zones({{2}}, {{{0.0, 10.0, 5.0}}});
        sim_time = 1.0;
        for (auto* a : {&inactnode, &type3, &fracnode, &wellnode, &icc}) {
            a->allocate(nunk);
            a->fill(0);
        }
        dc_max.allocate(2);
        i_dc_max.allocate(2);
        c_cutoff = c_cutoff_u = c_cutoff_zero = false;
        travel_time = mean_age = dissolve = impmat = false;
        saturated = true;
        isilica = 0;
        ilst = 95;
        ASSERT_EQ(rt::open(ilst, "lst", {rt::OpenStatus::replace}), 0);
    }
    void TearDown() override { rt::close(ilst); }
    testing::TempDir dir;
};

TEST_F(PostProcessing, NotFiniteStopsAlsoAtAFirstTypeNode) {
    cnew(nunk + 2) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EXIT(transport_postprocessing(), ::testing::ExitedWithCode(1),
                "Transport solution has failed. Concentration is NaN or Inf for species 2.");
    saturated = false;
    cnew(nunk + 2) = 1.0;
    cnew(1) = std::numeric_limits<double>::infinity();
    EXPECT_EXIT(transport_postprocessing(), ::testing::ExitedWithCode(1),
                "for species 1.\nTry again with tighter Newton convergence criteria.");
}

// Largest change over the free unknowns: first-type, inactive and third-type unknowns are passed.
TEST_F(PostProcessing, LargestChangeOfTheFreeUnknowns) {
    for (int i = 1; i <= 2 * nunk; ++i) cnew(i) = 0.5 * i;
    cnew(2) = 100.0;  // first-type: re-imposed and not counted
    inactnode(5) = 1;
    cnew(5) = 50.0;
    type3(6) = 1;
    cnew(6) = 60.0;
    cnew(4) = -3.0;
    transport_postprocessing();
    EXPECT_EQ(i_dc_max(1), 4);
    EXPECT_DOUBLE_EQ(dc_max(1), 3.0);
    for (int i = 1; i <= nunk; ++i) inactnode(i) = 1;
    transport_postprocessing();
    EXPECT_EQ(i_dc_max(2), 0);
    EXPECT_DOUBLE_EQ(dc_max(2), -static_cast<double>(1.0e30f));
}

TEST_F(PostProcessing, LimitsSpareFirstTypeUnknownsAndReportThePositionBeforeClamping) {
    c_cutoff_u = true;
    c_cutoff_thresh_u = 10.0;
    c_cutoff = true;
    c_cutoff_thresh = 1.0;
    c_cutoff_zero = true;
    for (int i = 1; i <= 2 * nunk; ++i) cnew(i) = 5.0;
    cnew(3) = 20.0;
    cnew(4) = 0.5;
    icc(1) = 1;
    cnew(1) = 99.0;
    cnew(nunk + 6) = -2.0;
    transport_postprocessing();
    EXPECT_EQ(cnew(3), 10.0);
    EXPECT_EQ(cnew(4), 0.0) << "below the limit becomes 0";
    EXPECT_EQ(cnew(1), 99.0) << "fixed by a first-type condition";
    EXPECT_EQ(cnew(nunk + 6), 0.0);
    rt::close(ilst);
    const std::string text = dir.read("lst");
    EXPECT_NE(text.find("*** CONCENTRATIONS Upper Limit ***"), std::string::npos);
    EXPECT_NE(text.find(" !!! CUTTING OFF CONCENTRATIONS "), std::string::npos);
    // Species 2's smallest value sits at position nunk + 6 of the concentration vector.
    EXPECT_NE(text.find(rt::list_text(2, 12, -2.0)), std::string::npos) << text;
    EXPECT_NE(text.find(rt::list_text(1, 3, 20.0)), std::string::npos) << text;
    EXPECT_NE(text.find(rt::list_text(1, 4, 0.5)), std::string::npos) << text;
}

// Random first-type values: each node comes back at its own value after the solve.
TEST_F(PostProcessing, FirstTypeReimposedPerNode) {
    testing::first_type_zones({{1, 2, 3}}, {{{0.0, 10.0, 5.0}}});
    rand_conc_used = true;
    c_sat = 4.0;
    c_ref = 2.0;
    c_rand_percent = 1.0;
    for (int k = 1; k <= 3; ++k) my_random_number(k) = 0.25 * k;
    cnew.fill(0.0);
    assign_dirichlet_trans();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(cnew(k), 4.0 + (0.25 * k - 0.5) * 2.0);
        EXPECT_DOUBLE_EQ(cnew(nunk + k), 4.0 + (0.25 * k - 0.5) * 2.0);
    }
    // A relaxed salt as species 1: nothing is re-imposed.
    cnew.fill(0.0);
    relax_salt_bc1 = true;
    assign_dirichlet_trans();
    for (int i = 1; i <= 2 * nunk; ++i) EXPECT_EQ(cnew(i), 0.0);
}

// The silica block is addressed with the unknown count as stride.
TEST_F(PostProcessing, SilicaOfTheRatesFromItsOwnBlock) {
    itemperature = 1;
    isilica = 2;
    isalt = 0;
    rho = 1000.0;
    nbc1tot = 0;
    fractures = false;
    constant_material = false;
    for (auto* a : {&nodal_reac_rate, &nodal_surfarea, &qz_fraction}) {
        a->allocate(nn);
        a->fill(1.0);
    }
    for (int n = 1; n <= nn; ++n) cnew(n) = 25.0;
    for (int n = nn + 1; n <= nunk; ++n) cnew(n) = 1.0e6;  // what a stride of nn would read
    for (int n = 1; n <= nn; ++n) cnew(nunk + n) = qz_solubility("new", n);
    calc_reaction_rates();
    for (int n = 1; n <= nn; ++n) EXPECT_NEAR(nodal_reac_rate(n), 0.0, 1e-30) << "at equilibrium";
}

}  // namespace
}  // namespace tnw
