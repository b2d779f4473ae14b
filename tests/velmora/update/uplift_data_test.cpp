/*
 * Checks how the uplift series of a conditions file move the mesh nodes. The tests share a mesh of
 * one block, with four nodes at z 0 and four at z 1, and write the input into a temporary folder.
 * The reader must run before upliftset, which applies the value belonging to the end of the
 * current step. Both run in a child process, so an input error ends the child and the test can
 * look at its exit status and error text.
 */
#include "velmora/update/uplift_data.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "updatefixture.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;

// Runs upliftread and then upliftset at each step end of steps, returning z of the nodes.
std::string lift(const std::vector<std::pair<double, double>>& steps, bool saturated = false) {
    // Changes made in the child do not come back, so several calls in one test all start from the
    // mesh as it was built.
    auto r = run_in_child([&] {
        vd::saturated = saturated;
        upliftread();
        for (auto [cur, sim] : steps) {
            vd::cur_time = cur;
            vd::sim_time = sim;
            upliftset();
        }
        std::string s;
        // The f0.4 format drops the zero before the point, so 0.2 is expected as ".2000".
        for (int n = 1; n <= vd::nn; ++n) s += rt::fmt("(f0.4)", vd::z(n)) + " ";
        s += rt::fmt("(f0.4)", vd::hold(1));
        rt::write_line(rt::stdout_unit, s);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

void mesh() {
    testing::update_mesh(1, 1, 1, 1.0);
    // The prefix "m" leads to the input name mo.uplift_conditions.
    vd::prefix.assign(1, 'm');
}

TEST(Uplift, UniformValueIsAnIncrementPerStepEndInThePanel) {
    TempDir dir;
    mesh();
    dir.write("mo.uplift_conditions", "1\nrise\nF\nF\n1\n2\n-99999\n0.0 0.1\n10.0 0.5\n");
    std::vector<std::pair<double, double>> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back({i - 1.0, double(i)});
    // Ten step ends at 0.1 give 1.0. The step ending exactly at 10 still takes the first panel;
    // with 0.5 the rise would be 1.4.
    EXPECT_EQ(lift(ten), "1.0000 1.0000 1.0000 1.0000 2.0000 2.0000 2.0000 2.0000 .0000\n");
    // The value is not scaled by step length: two steps of 5 rise by 2 * 0.1.
    EXPECT_EQ(lift({{0, 5}, {5, 10}}), ".2000 .2000 .2000 .2000 1.2000 1.2000 1.2000 1.2000 .0000\n");
    // Saturated: the head rises with the nodes.
    EXPECT_EQ(lift({{0, 5}}, true), ".1000 .1000 .1000 .1000 1.1000 1.1000 1.1000 1.1000 .1000\n");
}

TEST(Uplift, RedoneStepLiftsOnceAndNoDataPanelsLiftNothing) {
    TempDir dir;
    mesh();
    dir.write("mo.uplift_conditions", "1\nrise\nT\nF\n1\n3\n-99999\n0.0 0.1\n10.0 -99999\n20.0 0.3\n");
    // The attempt to 8 is redone as a step to 4: the nodes rise by 0.1 once. The second panel's
    // value is the no-data value: it lifts nothing and stops the interpolation of the first.
    EXPECT_EQ(lift({{0, 8}, {0, 4}}), ".1000 .1000 .1000 .1000 1.1000 1.1000 1.1000 1.1000 .0000\n");
    EXPECT_EQ(lift({{0, 4}, {12, 15}}), ".1000 .1000 .1000 .1000 1.1000 1.1000 1.1000 1.1000 .0000\n");
}

TEST(Uplift, NodalFilesInterpolatedAndShortFilesRefused) {
    TempDir dir;
    mesh();
    dir.write("a.txt", "8\n1\n1\n1\n1\n2\n2\n2\n2\n");
    dir.write("b.txt", "8\n3\n3\n3\n3\n4\n4\n4\n4\n");
    dir.write("mo.uplift_conditions", "1\nfiles\nT\nF\n2\n2\nnone\n0.0 a.txt\n10.0 b.txt\n");
    // Halfway between the files the values are (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3, added to
    // elevations 0 and 1.
    EXPECT_EQ(lift({{0, 5}}), "2.0000 2.0000 2.0000 2.0000 4.0000 4.0000 4.0000 4.0000 .0000\n");
    // The count still announces 8 values, but two follow.
    dir.write("b.txt", "8\n3\n3\n");
    auto r = run_in_child([] {
        upliftread();
        vd::sim_time = 5.0;
        upliftset();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error reading file b.txt"), std::string::npos) << r.err;
}

TEST(Uplift, RasterOfTypeFourIsSampledAtXAndZ) {
    TempDir dir;
    mesh();
    testing::register_gdal_for_tests();
    testing::RasterSpec s;
    s.nx = 4;
    s.ny = 4;
    s.gt = {-1.0, 1.0, 0.0, 3.0, 0.0, -1.0};  // x -1..3, "y" (here z) 3..-1
    testing::fill_centres(s, [](double a, double b) { return b < 0.5 ? 0.25 : 0.5; });
    testing::write_geotiff((dir.path() / "u.tif").string(), s);
    dir.write("mo.uplift_conditions", "1\nr\nF\nF\n4\n2\nnone\n0.0 u.tif\n10.0 none\n");
    // The raster varies along its second axis only. Elevation 0 falls in the row centred at -0.5,
    // value 0.25, and elevation 1 in a row of 0.5, giving 1 + 0.5.
    EXPECT_EQ(lift({{0, 5}}), ".2500 .2500 .2500 .2500 1.5000 1.5000 1.5000 1.5000 .0000\n");
}

TEST(Uplift, MissingFileAndBadNumberingAreInputErrors) {
    TempDir dir;
    mesh();
    auto r = run_in_child([] { upliftread(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: mo.uplift_conditions"), std::string::npos) << r.err;
    // The failed open must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.uplift_conditions"));

    dir.write("mo.uplift_conditions", "2\nrise\nF\nF\n1\n2\n-99999\n0.0 0.1\n10.0 0.5\n");
    r = run_in_child([] { upliftread(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Uplift series numbered 2 where 1 is expected in file mo.uplift_conditions"),
              std::string::npos)
        << r.err;
    dir.write("mo.uplift_conditions", "1\nrise\nF\nF\n7\n0\n-99999\n");
    r = run_in_child([] { upliftread(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid table type in file mo.uplift_conditions"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
