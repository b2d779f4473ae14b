// Kd scaling by the concentration of a controlling species, and the set-up check of its tables.
#include "velmora/transport/kd_scaling.h"

#include <gtest/gtest.h>

#include <vector>

#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// Two species on three unknowns; species 1 is scaled by species 2 through the table
// (1, 0.5), (2, 1), (4, 3); species 2 has no table.
struct KdScaling : ::testing::Test {
    void SetUp() override {
        vd::nsptot = 2, vd::nspeciesmob = 2, vd::nunk = 3;
        vd::spname = {"solute", "controller"};
        vd::max_nkdsc = 3;
        vd::nkdsc = {3, 0};
        vd::kd_scaling_species = {2, 0};
        vd::kd_scaling_c.allocate(2, 3);
        vd::kd_scale.allocate(2, 3);
        const double c[] = {1.0, 2.0, 4.0}, s[] = {0.5, 1.0, 3.0};
        for (int j = 1; j <= 3; ++j) vd::kd_scaling_c(1, j) = c[j - 1], vd::kd_scale(1, j) = s[j - 1];
        vd::cnew.allocate(6);
        vd::cold.allocate(6);
        // The scaled species' own concentrations are far outside the table: only species 2 counts.
        for (int u = 1; u <= 3; ++u) vd::cnew(u) = vd::cold(u) = 100.0;
    }
    // Factors of an element of unknowns 1 and 3 whose controlling species has the given new and
    // old values there.
    std::pair<double, double> factors(int isp, double n1, double n3, double o1, double o3) {
        vd::cnew(4) = n1, vd::cnew(6) = n3, vd::cold(4) = o1, vd::cold(6) = o3;
        vd::cnew(5) = vd::cold(5) = 1000.0;  // not in the element
        const int u[] = {1, 3};
        double sn = -1, so = -1;
        tnw::kd_scaling_by_c(isp, 2, u, sn, so);
        return {sn, so};
    }
};

TEST_F(KdScaling, FactorFromTheMeanOfTheControllingSpecies) {
    struct Case {
        double n1, n3, s_new;
    };
    // Means 0.25 and 10 clamp to the end factors, 2 is a table point, 3 and 1.5 interpolate.
    const Case cases[] = {
        {0.0, 0.5, 0.5}, {8.0, 12.0, 3.0}, {1.0, 3.0, 1.0}, {2.0, 4.0, 2.0}, {1.0, 2.0, 0.75}};
    for (const Case& c : cases) {
        // The old factor comes from cold: a mean of 4 (the last point) gives 3.
        const auto [sn, so] = factors(1, c.n1, c.n3, 4.0, 4.0);
        EXPECT_DOUBLE_EQ(sn, c.s_new) << c.n1 << " " << c.n3;
        EXPECT_DOUBLE_EQ(so, 3.0);
    }
}

TEST_F(KdScaling, NoTableOrOnePointTable) {
    EXPECT_EQ(factors(2, 3.0, 3.0, 3.0, 3.0), std::make_pair(1.0, 1.0));
    vd::max_nkdsc = 0;
    EXPECT_EQ(factors(1, 3.0, 3.0, 3.0, 3.0), std::make_pair(1.0, 1.0));
    vd::max_nkdsc = 3;
    vd::nkdsc(1) = 1;
    EXPECT_EQ(factors(1, 0.0, 0.0, 50.0, 50.0), std::make_pair(0.5, 0.5));
}

TEST_F(KdScaling, SetUpStopsOnABadTable) {
    tnw::check_kd_scaling_tables();  // the fixture's table passes
    vd::kd_scaling_species(1) = 3;
    EXPECT_EXIT(tnw::check_kd_scaling_tables(), testing::ExitedWithCode(1),
                "Kd scaling of species 1 \\(solute\\): controlling species 3 is outside 0..2");
    vd::kd_scaling_species(1) = 2;
    vd::kd_scaling_c(1, 3) = 2.0;
    EXPECT_EXIT(tnw::check_kd_scaling_tables(), testing::ExitedWithCode(1),
                "Kd scaling of species 1 \\(solute\\): concentration 3 of the table does not exceed the one "
                "before it");
}

// An immobile species past the mobile ones has no table: the check and the factor leave it alone
// (they read the mobile species' tables past their end).
TEST_F(KdScaling, ImmobileSpeciesBeyondTheTablesAreNotScaled) {
    vd::nspeciesmob = 1;
    vd::nkdsc = {3};
    vd::kd_scaling_species = {2};
    vd::kd_scaling_c.allocate(1, 3);
    vd::kd_scale.allocate(1, 3);
    const double c[] = {1.0, 2.0, 4.0}, s[] = {0.5, 1.0, 3.0};
    for (int j = 1; j <= 3; ++j) vd::kd_scaling_c(1, j) = c[j - 1], vd::kd_scale(1, j) = s[j - 1];
    tnw::check_kd_scaling_tables();
    EXPECT_EQ(factors(2, 3.0, 3.0, 3.0, 3.0), std::make_pair(1.0, 1.0));
    EXPECT_EQ(factors(1, 1.0, 3.0, 4.0, 4.0), std::make_pair(1.0, 3.0));
}

}  // namespace
