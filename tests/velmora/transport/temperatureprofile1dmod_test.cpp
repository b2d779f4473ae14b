/*
 * Checks the one-dimensional temperature profile from its input records to the temperatures looked
 * up by depth. The reader tests write binary records, reopen them as a unit and compare the
 * profile that comes back, or expect the process to exit with code 1 on bad counts. The remaining
 * tests skip the reader and build a profile in memory, then run the time integration, the depth
 * lookup and the series interpolation against values worked out by hand. The solute profiles are
 * globals shared between tests, so a test that uses them sets them up first.
 */
#include "velmora/transport/temperatureprofile1dmod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

using tnw::temperatureprofile1dmod::TemperatureProfile1D;
using tnw::testing::L4;
using tnw::testing::RecordFile;

// Written behind the last profile. Reading it back shows that the reader consumed exactly its own
// records, neither one too few nor one too many.
constexpr int marker = 4242;

// One profile's records: enabled, n, [times, temperatures], alpha, D, T0, W, tolerance, refinements, m.
void profile(RecordFile& f, bool enabled, const std::vector<double>& times, int m) {
    // An empty series writes a count of 0 and no series records, while the scalars below still
    // follow.
    f.rec(L4{enabled}).rec(static_cast<int>(times.size()));
    if (!times.empty()) {
        std::vector<double> temps;
        // Temperatures are tied to the times, so time 100 carries 110.
        for (double t : times) temps.push_back(t + 10);
        f.rec(times).rec(temps);
    }
    f.rec(1e-6).rec(30.0).rec(8.0).rec(100.0).rec(1e-3).rec(12).rec(m);
}

struct Profile : ::testing::Test {
    // Both profiles as before the species file is read.
    Profile() { tnw::solute_temp_profile = tnw::solute_temp_profile_dual = TemperatureProfile1D{}; }
    // Resetting again on exit keeps an enabled profile with its allocated arrays from leaking into
    // tests that run later in the same process.
    ~Profile() override { tnw::solute_temp_profile = tnw::solute_temp_profile_dual = TemperatureProfile1D{}; }
    tnw::testing::TempDir dir;
    RecordFile species{"o.species"};
};

TEST_F(Profile, EnabledAndDisabledProfilesInSpeciesFileOrder) {
    // One column of three nodes: the enabled profile needs the nodal depths.
    namespace vd = tnw::vr_data;
    vd::nn = 3, vd::nz = 3, vd::yvert = false;
    // Starting unallocated means the depths checked below must come from reading the enabled
    // profile.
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
    // Four levels down to depth 30 leave three intervals of 30 / 3 = 10.
    EXPECT_EQ(p.leveldepths.vec(), (std::vector<double>{0.0, 10.0, 20.0, 30.0}));
    EXPECT_EQ(p.leveltemps.size(), 4);
    // Depth is measured from the top node at z = 2, so z = -4 gives 6 and z = 1 gives 1.
    EXPECT_EQ(vd::nodal_depth.vec(), (std::vector<double>{6.0, 1.0, 0.0}));
    const TemperatureProfile1D& d = tnw::solute_temp_profile_dual;
    EXPECT_FALSE(d.enabled);
    EXPECT_FALSE(d.times.allocated());
    EXPECT_FALSE(d.leveldepths.allocated());
    // One level would be refused for an enabled profile; a disabled one keeps the count and sizes
    // no arrays.
    EXPECT_EQ(d.m, 1);
}

TEST_F(Profile, EnabledProfileNeedsTwoLevelsAndTwoSurfaceTemperatures) {
    struct Case {
        std::vector<double> times;
        int m;
        const char* message;
    };
    // The level count sizes the level arrays: it is held to one level a node, or max_levels in
    // a small model, before anything is sized.
    const Case cases[] = {
        {{0.0, 1.0}, 1, "at least two depth levels are needed, 1 given"},
        {{0.0}, 3, "at least two surface temperatures are needed, 1 given"},
        {{0.0, 1.0},
         10001,
         "Input error reading file .*p.bin: number of depth levels of a temperature profile = "
         "10001 is outside 2..10000"},
        {{0.0, 1.0}, 2147483640, "of a temperature profile = 2147483640 is outside 2..10000"}};
    // With just 8 nodes the fixed limit of 10000 applies, which makes 10001 the first count above
    // it.
    tnw::vr_data::nn = 8;
    for (const Case& c : cases) {
        RecordFile f("p.bin", 65);
        profile(f, true, c.times, c.m);
        const int unit = f.reopen();
        TemperatureProfile1D p;
        // The exit happens in the death test's child process, so the loop goes on to the next case
        // with a new file.
        EXPECT_EXIT(tnw::readtempprofile1d(unit, p), testing::ExitedWithCode(1), c.message);
    }
}

// An enabled profile in memory: surface series (times, temperatures), m levels down to depth d.
TemperatureProfile1D memory_profile(std::vector<double> times, std::vector<double> temps, int m, double d) {
    TemperatureProfile1D p;
    p.enabled = true;
    p.n = static_cast<int>(times.size());
    p.times.allocate(p.n), p.temps.allocate(p.n);
    for (int i = 1; i <= p.n; ++i) p.times(i) = times[i - 1], p.temps(i) = temps[i - 1];
    p.m = m, p.depth = d;
    // The level arrays must be sized before the depths are made. The level temperatures stay unset
    // here; callers fill or compute them.
    p.leveldepths.allocate(m), p.leveltemps.allocate(m);
    tnw::temperatureprofile1dmod::makedepthprofile(p);
    return p;
}

TEST(ProfileTemperatures, ConstantSurfaceGivesTheErfSolution) {
    // Surface held at 20 from time 0, medium at 5, the window reaching back beyond the start.
    const double alpha = 0.01, t0 = 5.0, ts = 20.0, t = 10.0;
    tnw::solute_temp_profile = memory_profile({0.0, 100.0}, {ts, ts}, 6, 1.0);
    auto& p = tnw::solute_temp_profile;
    // At time 10 a window of 50 would begin at -40, before the series starts at 0, and the call
    // must still succeed.
    p.alpha = alpha, p.t0 = t0, p.window = 50.0, p.tolerance = 1e-7, p.maxrefinements = 20;
    tnw::solute_temp_profile_dual = memory_profile({0.0, 100.0}, {-3.0, -3.0}, 2, 1.0);
    tnw::solute_temp_profile_dual.t0 = 7.0;
    tnw::makesolutetempprofile1d(t);
    for (int i = 1; i <= p.m; ++i) {
        // For example, level 2 lies at 0.2 and sqrt(4 * 0.01 * 10) is about 0.632, so x is about
        // 0.316 and the expected temperature about 14.8.
        const double x = p.leveldepths(i) / std::sqrt(4 * alpha * t);
        EXPECT_NEAR(p.leveltemps(i), t0 * std::erf(x) + ts * std::erfc(x), 2e-4) << "level " << i;
    }
    // The surface level has to match the series exactly, without the integration tolerance allowed
    // above.
    EXPECT_EQ(p.leveltemps(1), ts);
    // The dual-continuum profile follows its own series.
    EXPECT_EQ(tnw::solute_temp_profile_dual.leveltemps(1), -3.0);
}

TEST(ProfileTemperatures, SeriesMustCoverTheIntegrationWindow) {
    // The series starts at 5, but a window of 100 ending at time 50 reaches back past that, so the
    // surface lookup has no value and the process exits.
    tnw::solute_temp_profile = memory_profile({5.0, 100.0}, {1.0, 2.0}, 2, 1.0);
    auto& p = tnw::solute_temp_profile;
    p.alpha = 0.01, p.t0 = 5.0, p.window = 100.0, p.tolerance = 1e-3, p.maxrefinements = 5;
    EXPECT_EXIT(tnw::temperatureprofile1dmod::maketemperatureprofile(50.0, p, tnw::soluteatmtemp),
                testing::ExitedWithCode(1), "linearInterpolate: query value outside of range");
}

TEST(ProfileTemperatures, DepthLookupBetweenAndBeyondTheLevels) {
    using tnw::temperatureprofile1dmod::gettemperature;
    // Levels 0, 2.9/3, 2 * 2.9/3, 2.9.
    TemperatureProfile1D p = memory_profile({0.0, 1.0}, {0.0, 0.0}, 4, 2.9);
    const double temps[] = {1.0, 2.0, 4.0, 8.0};
    for (int i = 1; i <= 4; ++i) p.leveltemps(i) = temps[i - 1];
    const double l = 2.9 / 3;
    EXPECT_EQ(gettemperature(0.0, p), 1.0);
    // Depths above the surface take the first level's value, and depths below the last level take
    // the last one's.
    EXPECT_EQ(gettemperature(-1.0, p), 1.0);
    EXPECT_EQ(gettemperature(3.5, p), 8.0);
    EXPECT_DOUBLE_EQ(gettemperature(0.5 * l, p), 1.5);
    // Three quarters of the way from level 2 to level 3: 2 + 0.75 * (4 - 2) = 3.5.
    EXPECT_DOUBLE_EQ(gettemperature(1.75 * l, p), 3.5);
    // Just short of the deepest level the index formula rounds to the last level.
    const double z = std::nextafter(2.9, 0.0);
    ASSERT_LT(z, p.leveldepths(4));
    // Guards the premise of the check below: a zero-based index of 3 names the last level, which
    // has no level beneath it to interpolate towards.
    ASSERT_EQ(static_cast<int>(std::floor(3 * z / 2.9)), 3);
    EXPECT_NEAR(gettemperature(z, p), 8.0, 1e-12);
    p.enabled = false;
    // A disabled profile yields 0 even though its level temperatures are still filled.
    EXPECT_EQ(gettemperature(1.0, p), 0.0);
}

TEST(ProfileTemperatures, InterpolationInTheSeries) {
    tnw::rt::Array<double> x = {0.0, 1.0, 3.0, 7.0}, y = {0.0, 10.0, 30.0, 110.0};
    struct Case {
        double xq;
        // Segment k runs from x(k) to x(k + 1), counted from 1. The query 5 starts at segment 2,
        // moves to 3 and gives 30 + (5 - 3) / 4 * 80 = 70.
        int k_before, k_after;
        double result;
    };
    // A cached segment that encloses the query is kept (also at its end); otherwise bisection.
    const Case cases[] = {{0.5, 1, 1, 5.0},  {1.0, 1, 1, 10.0},  {2.0, 1, 2, 20.0},
                          {5.0, 2, 3, 70.0}, {7.0, 1, 3, 110.0}, {3.0, 3, 3, 30.0}};
    for (const Case& c : cases) {
        // The segment is passed in as a hint and updated by the call, so each case works on its
        // own copy.
        int k = c.k_before;
        double r = 0;
        tnw::linearinterpolate(4, x, y, c.xq, k, r);
        EXPECT_EQ(k, c.k_after) << c.xq;
        EXPECT_DOUBLE_EQ(r, c.result) << c.xq;
    }
    int k = 1;
    double r = 0;
    // 7.5 lies past the last point at 7; the series is not extrapolated.
    EXPECT_EXIT(tnw::linearinterpolate(4, x, y, 7.5, k, r), testing::ExitedWithCode(1),
                "linearInterpolate: query value outside of range");
}

}  // namespace
