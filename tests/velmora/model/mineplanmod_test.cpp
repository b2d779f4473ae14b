#include "velmora/model/mineplanmod.h"

#include <gtest/gtest.h>

#include <string>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/update/updatefixture.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::TempDir;

// Two columns of two element layers (elements 1, 2 below 3, 4, z from 0 to 2); the feature is
// column 1. The advance surface is flat: times 0, 10, 20, 30, 40 at 5, 0.5, -1, 0.5, 5.
void plan(const TempDir& dir) {
    testing::update_mesh(2, 1, 2, 1.0);
    // Inside the rasters, away from their edges, where the surface is interpolated in space.
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) += 40.0;
        vd::y(n) += 40.0;
    }
    vd::iprop = {1, 1, 1, 1};
    vd::tinit = -1.0;
    testing::register_gdal_for_tests();
    const double times[] = {0.0, 10.0, 20.0, 30.0, 40.0};
    const double levels[] = {5.0, 0.5, -1.0, 0.5, 5.0};
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back((dir.path() / ("s" + std::to_string(i) + ".tif")).string());
        testing::write_constant(files.back(), levels[i]);
    }
    auto& p = vd::mineplan;
    p.mineplandestroy();
    p.nfeatures = 1;
    p.excavatehk = 1000.0;
    p.ztolerance = 0.1;
    p.interpolate = false;
    p.excludedzones = {0};
    p.advancetable.init(5, times, files);
    p.features.allocate(1);
    p.features(1).chosenelems = {1, 3};
    p.features(1).backfillk = {7.0, 8.0, 9.0};
    p.minefeatureboundarynodes();
    vd::domineplan = true;
}

TEST(MinePlan, ExcavationAndBackfillFollowTheAdvanceSurface) {
    TempDir dir;
    plan(dir);
    auto& p = vd::mineplan;
    p.initmineadvstate();
    // Untouched while the surface is above; the upper element is excavated first, the lower one
    // when the surface falls below its bottom, and both are backfilled once it rises back above
    // their bottoms by more than the tolerance.
    const struct {
        double t;
        int s1, s3;
        double k1, k3;
    } cases[] = {{0.0, 0, 0, 1.0, 1.0},
                 {10.0, 0, 1, 1.0, 1000.0},
                 {20.0, 1, 1, 1000.0, 1000.0},
                 {30.0, 2, 1, 7.0, 1000.0},
                 {41.0, 2, 2, 7.0, 7.0}};
    for (const auto& c : cases) {
        vd::kxx.fill(1.0);
        p.kchangebymining(c.t);
        EXPECT_EQ(p.advancestate(1), c.s1) << c.t;
        EXPECT_EQ(p.advancestate(3), c.s3) << c.t;
        EXPECT_DOUBLE_EQ(vd::kxx(1), c.k1) << c.t;
        EXPECT_DOUBLE_EQ(vd::kxx(3), c.k3) << c.t;
        EXPECT_EQ(p.isexcavated(3), c.s3 == 1) << c.t;
        EXPECT_DOUBLE_EQ(vd::kxx(2), 1.0);
    }
    EXPECT_DOUBLE_EQ(vd::kzz(1), 9.0);
}

TEST(MinePlan, ExcludedZonesKeepTheirConductivityAndTheInitialStateReplaysThePlan) {
    TempDir dir;
    plan(dir);
    auto& p = vd::mineplan;
    vd::iprop(3) = 2;
    p.excludedzones = {0, 1};
    vd::tinit = 20.0;
    p.initmineadvstate();
    EXPECT_EQ(p.advancestate(1), 1);
    EXPECT_EQ(p.advancestate(3), 0);
    EXPECT_DOUBLE_EQ(vd::kxx(3), 1.0);
}

TEST(MinePlan, DumpSetsTheFrictionOfItsOverlandElementsWhileTheSurfaceIsAbove) {
    TempDir dir;
    plan(dir);
    auto& p = vd::mineplan;
    auto& f = p.features(1);
    f.overlandchange = true;
    f.dumpfriction = 0.3;
    f.dumptolerance = 0.0;
    vd::ipm_olf_elem_map = {0, 0, 1, 2};
    vd::iolf_3d_elem_map = {3, 4};
    p.minefeatureolfelems();
    ASSERT_EQ(f.chosenolfelems.size(), 1);
    EXPECT_EQ(f.chosenolfelems(1), 1);
    vd::xyfrictionsave.allocate(2, 2);
    for (double t : {0.0, 10.0}) {
        vd::xyfrictionsave.fill(0.05);
        p.opropbymining(t);
        EXPECT_DOUBLE_EQ(vd::xyfrictionsave(1, 2), t == 0.0 ? 0.3 : 0.05) << t;
        EXPECT_DOUBLE_EQ(vd::xyfrictionsave(2, 1), 0.05);
        EXPECT_DOUBLE_EQ(vd::kxx(3), 1.0);  // dumpk not given
    }
}

TEST(MinePlan, DefaultExcavationConductivityIsAThousandTimesTheLargest) {
    TempDir dir;
    plan(dir);
    vd::kxx(2) = 4.0;
    vd::mineplan.excavatehk = 1.7976931348623157e308;
    auto r = testing::run_in_child([] {
        vd::mineplan.setdefaultexcavatehk();
        rt::write_line(rt::stdout_unit, std::to_string(vd::mineplan.excavatehk));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Excavation K is not provided. Setting to 4000"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("4000.000000"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tnw
