// The binary trace plot file read back: one polyline per zone, the point arrays, a complete file
// after every flush, and the closing.
#include "velmora/particle/particletraceplotbinary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "particlemesh.h"
#include "support/tempdir.h"
#include "support/vtkreader.h"
#include "velmora/particle/writeparticletrace.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace tp = trace_particle;

// Replaces particle i with a path along x at y = z = 0.5, moving at every point. x needs at least
// as many values as t, whose length sets the number of points.
void path(int i, const std::vector<double>& t, const std::vector<double>& x, int group) {
    auto& p = tp::ptc(i);
    p = tp::particle{};
    const int n = static_cast<int>(t.size());
    p.npoints = n, p.groupid = group;
    p.time.allocate(n), p.xyz.allocate(n, 3), p.status.allocate(n);
    p.xyz.fill(0.5), p.status.fill(tp::status_moving);
    for (int k = 1; k <= n; ++k) p.time(k) = t[k - 1], p.xyz(k, 1) = x[k - 1];
}

void settings(bool singlefile) {
    vd::prefix = "m.";
    tp::tr = tp::trace{};
    tp::tr.binary = true, tp::tr.singlefile = singlefile;
    tp::tr.nparticles = tp::tr.nwrite = 2;
    tp::tr.noutputtimes = 3;
    tp::tr.outputtimes.allocate(3);
    tp::tr.outputtimes(1) = 5.0, tp::tr.outputtimes(2) = 10.0, tp::tr.outputtimes(3) = 20.0;
    // Allocated before the calls of path, which write into its elements. Particle 1 has points at
    // times 0, 10 and 20, so output time 5 falls between two of them; particle 2 has a single
    // point at time 8, later than that output time.
    tp::ptc.allocate(2);
    path(1, {0.0, 10.0, 20.0}, {0.0, 1.0, 3.0}, 7);
    path(2, {8.0}, {4.0}, 9);
}

// Three calls append to one file; the handle must stay open between them and be closed by the call
// for the last output time.
TEST(BinaryTraceFile, OneFileGrowsByTheZonesOfEachOutputTime) {
    testing::TempDir dir;
    settings(true);
    const std::string name = getoutputfilename(1);
    EXPECT_EQ(name, "m.o.particle_trace");
    for (int j = 1; j <= 3; ++j) {
        tp::tr.outputindex = j;
        particletraceplotbinary(name, tp::tr.outputtimes(j));
        // Complete after every flush: 2 zones per output time so far.
        const testing::VtkFile f = testing::readvtk("m.o.particle_trace.vtk");
        ASSERT_EQ(f.lines.size(), 2u * j);
        EXPECT_EQ(tp::tr.filehandle == nullptr, j == 3);
        if (j == 1) {
            // Output time 5: particle 1 at its start and interpolated at x = 0.5, particle 2 alone.
            EXPECT_EQ(f.lines[0], (std::vector<int>{0, 1}));
            EXPECT_EQ(f.lines[1], (std::vector<int>{2}));
            EXPECT_EQ(f.points, (std::vector<float>{0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 4.0f, 0.5f, 0.5f}));
            // Particle 2 keeps its own time 8 although the output time is 5.
            EXPECT_EQ(f.reals.at("Trace_Time"), (std::vector<float>{0.0f, 5.0f, 8.0f}));
            EXPECT_EQ(f.ints.at("Group_ID"), (std::vector<int>{7, 7, 9}));
            // The distance from the previous point of the path over the time between them: 0.5 / 5
            // = 0.1. The first point of a path has no previous one and gets 0.
            EXPECT_EQ(f.reals.at("Average_Velocity"), (std::vector<float>{0.0f, 0.1f, 0.0f}));
            EXPECT_EQ(f.ints.at("Particle_ID"), (std::vector<int>{1, 1, 2}));
            EXPECT_EQ(f.reals.at("Solution_Time"), (std::vector<float>{5.0f, 5.0f, 5.0f}));
            EXPECT_EQ(f.title.rfind("Particle Traces Source=Tarnwell, Ostrane Inc.; TNW_Version=3021;", 0),
                      0u);
            // 15 is the length of the expected ending.
            EXPECT_EQ(f.title.substr(f.title.size() - 15), "Model_Prefix=m.");
        }
        if (j == 3) {
            // Particle 1 gives 2, 3 and 3 points at the three output times and particle 2 one each
            // time: 11 points, 33 coordinates. Point indices run on through the whole file, so the
            // last zone holds index 10.
            EXPECT_EQ(f.points.size(), 3u * (2 + 1 + 3 + 1 + 3 + 1));
            EXPECT_EQ(f.lines[5], (std::vector<int>{10}));
        }
    }
}

// With one file per output time the handle is closed after each call, and each file holds just its
// own 2 zones.
TEST(BinaryTraceFile, OneFilePerOutputTimeAndTheEndOfRunClose) {
    testing::TempDir dir;
    settings(false);
    vd::outputtimeindexwidth = 4;
    for (int j = 1; j <= 2; ++j) {
        tp::tr.outputindex = j;
        particletraceplotbinary(getoutputfilename(j), tp::tr.outputtimes(j));
        EXPECT_EQ(tp::tr.filehandle, nullptr);
    }
    EXPECT_EQ(testing::readvtk("m.o.particle_trace.0001.vtk").lines.size(), 2u);
    EXPECT_EQ(testing::readvtk("m.o.particle_trace.0002.vtk").lines.size(), 2u);
    // A single file with two of three output times reached is finished by the end of the run.
    settings(true);
    // Without particles the file must still be readable, with no polylines in it.
    tp::tr.nparticles = 0;
    // Output time 1 of 3 is not the last, so the file stays open until plotioclosefile.
    tp::tr.outputindex = 1;
    particletraceplotbinary("m.o.particle_trace", 5.0);
    ASSERT_NE(tp::tr.filehandle, nullptr);
    EXPECT_TRUE(testing::readvtk("m.o.particle_trace.vtk").lines.empty());
    tp::plotioclosefile();
    EXPECT_EQ(tp::tr.filehandle, nullptr);
}

TEST(BinaryTraceFileDeathTest, AWriteErrorStopsTheRunNamingTheFile) {
    auto run = [] {
        testing::TempDir dir;
        settings(true);
        tp::tr.outputindex = 1;
        particletraceplotbinary("m.o.particle_trace", 5.0);
        std::filesystem::remove("m.o.particle_trace.vtk");
        // On Linux /dev/full can be opened, but writes to it fail for lack of space. The expected
        // error also needs the second call to open the path again: writes through a descriptor
        // kept from the first call would reach the removed file and succeed.
        std::filesystem::create_symlink("/dev/full", "m.o.particle_trace.vtk");
        tp::tr.outputindex = 2;
        particletraceplotbinary("m.o.particle_trace", 10.0);
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "Error writing plot vtk file m\\.o\\.particle_trace\\.vtk");
}

}  // namespace
}  // namespace tnw
