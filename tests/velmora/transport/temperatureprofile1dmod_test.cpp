#include "velmora/transport/temperatureprofile1dmod.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/tempdir.h"
#include "velmora/model/reader/recordfixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using tnw::temperatureprofile1dmod::TemperatureProfile1D;
using tnw::testing::L4;
using tnw::testing::RecordFile;

constexpr int marker = 4242;

// One profile's records: enabled, n, [times, temperatures], alpha, D, T0, W, tolerance, refinements, m.
void profile(RecordFile& f, bool enabled, const std::vector<double>& times, int m) {
    f.rec(L4{enabled}).rec(static_cast<int>(times.size()));
    if (!times.empty()) {
        std::vector<double> temps;
        for (double t : times) temps.push_back(t + 10);
        f.rec(times).rec(temps);
    }
    f.rec(1e-6).rec(30.0).rec(8.0).rec(100.0).rec(1e-3).rec(12).rec(m);
}

struct Profile : ::testing::Test {
    tnw::testing::TempDir dir;
    RecordFile species{"o.species"};
};

TEST_F(Profile, EnabledAndDisabledProfilesInSpeciesFileOrder) {
    // One column of three nodes: the enabled profile needs the nodal depths.
    namespace vd = tnw::vr_data;
    vd::nn = 3, vd::nz = 3, vd::yvert = false;
    vd::nodal_depth.deallocate();
    vd::z.allocate(3);
    vd::z(1) = -4.0, vd::z(2) = 1.0, vd::z(3) = 2.0;
    profile(species, true, {0.0, 50.0, 100.0}, 4);
    profile(species, false, {}, 1);
    species.rec(marker);
    const int unit = species.reopen();
    tnw::readtempprofile1d(unit, tnw::solute_temp_profile);
    tnw::readtempprofile1d(unit, tnw::solute_temp_profile_dual);
    EXPECT_EQ(tnw::testing::nextint(unit), marker);
    const TemperatureProfile1D& p = tnw::solute_temp_profile;
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.times.vec(), (std::vector<double>{0.0, 50.0, 100.0}));
    EXPECT_EQ(p.temps(3), 110.0);
    EXPECT_EQ(p.alpha, 1e-6);
    EXPECT_EQ(p.depth, 30.0);
    EXPECT_EQ(p.t0, 8.0);
    EXPECT_EQ(p.window, 100.0);
    EXPECT_EQ(p.tolerance, 1e-3);
    EXPECT_EQ(p.maxrefinements, 12);
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(p.leveldepths.vec(), (std::vector<double>{0.0, 10.0, 20.0, 30.0}));
    EXPECT_EQ(p.leveltemps.size(), 4);
    EXPECT_EQ(vd::nodal_depth.vec(), (std::vector<double>{6.0, 1.0, 0.0}));
    const TemperatureProfile1D& d = tnw::solute_temp_profile_dual;
    EXPECT_FALSE(d.enabled);
    EXPECT_FALSE(d.times.allocated());
    EXPECT_FALSE(d.leveldepths.allocated());
    EXPECT_EQ(d.m, 1);
}

TEST_F(Profile, EnabledProfileNeedsTwoLevelsAndTwoSurfaceTemperatures) {
    struct Case {
        std::vector<double> times;
        int m;
        const char* message;
    };
    const Case cases[] = {{{0.0, 1.0}, 1, "at least two depth levels are needed, 1 given"},
                          {{0.0}, 3, "at least two surface temperatures are needed, 1 given"}};
    for (const Case& c : cases) {
        RecordFile f("p.bin", 65);
        profile(f, true, c.times, c.m);
        const int unit = f.reopen();
        TemperatureProfile1D p;
        EXPECT_EXIT(tnw::readtempprofile1d(unit, p), testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
