// The per-step driver: first-step preparation, the log, and the steps after every particle left.
#include <gtest/gtest.h>

#include <filesystem>

#include "particlemesh.h"
#include "rt/units.h"
#include "support/tempdir.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace tp = trace_particle;

// Flux 1 over porosity 0.25 gives a pore velocity of 4 along x, so a step of 0.1 carries the
// particle from x = 0.5 to 0.9, still inside element 1. The black-hole array is left unallocated,
// so its size after a step is the driver's own choice.
void model(bool logging) {
    testing::makebox(false, 3, 1, 1, 1.0, 1.0, 1.0, {1.0, 0.0, 0.0}, 0.25f);
    vd::prefix = "d.";
    tp::tr = tp::trace{};
    tp::tr.maxtracecount = 100, tp::tr.maxtracetime = 1e30, tp::tr.maxreflections = 5;
    tp::tr.nwrite = 1, tp::tr.writetraces = false;
    tp::tr.ninit = 1;
    tp::tr.init.allocate(1), tp::tr.init(1).kind = 1, tp::tr.init(1).count = 1;
    // Must follow the reset of tr, because this call also sets its particle count. Element 0 is a
    // placeholder that the first step replaces with the element found.
    testing::makeparticles({{0.5, 0.5, 0.5}}, {0}, 0, 0.0);
    tp::tracelogging = logging;
    tp::allexited = false;
    tp::blackhole.deallocate();
    vd::first_timestep = true;
    vd::steady_state = false;
    vd::cur_time = 0.0, vd::delta = 0.1, vd::sim_time = 0.1;
}

TEST(Driver, FirstStepPreparesAndLogs) {
    testing::TempDir dir;
    model(true);
    rt::flush(rt::stdout_unit);  // what earlier tests left in the screen buffer is not this test's
    ::testing::internal::CaptureStdout();
    driver_trace_particle();
    // Moves buffered screen text into the capture before it is read.
    rt::flush(rt::stdout_unit);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Initializing particle locations...\n\n");
    EXPECT_EQ(tp::blackhole.size(2), 1);
    EXPECT_EQ(tp::ptc(1).element(1), 1);
    // The start point and the end of the step; no face is crossed between them.
    EXPECT_EQ(tp::ptc(1).npoints, 2);
    tp::closelog();
    const std::string log = dir.read("d.o.trace_particle.log");
    EXPECT_EQ(log.rfind("--- Start particle tracing ---\n\n--- Trace step start ---\nSimulation time: ", 0),
              0u);
    EXPECT_NE(log.find("\nParticle ID: 1\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("d.o.particle_travel_time.csv"));
    EXPECT_TRUE(std::filesystem::exists("d.o.particle_location.dat"));
}

TEST(Driver, WithoutLoggingFourColumnsAndNoLog) {
    testing::TempDir dir;
    model(false);
    driver_trace_particle();
    EXPECT_EQ(tp::blackhole.size(2), 4);
    EXPECT_FALSE(std::filesystem::exists("d.o.trace_particle.log"));
}

// The sink array and the travel time file are removed as probes: the second call must leave the
// array absent and write the file again, while the path keeps its 2 points.
TEST(Driver, AfterEveryParticleLeftOnlyTheFilesAreWritten) {
    testing::TempDir dir;
    model(false);
    driver_trace_particle();
    vd::first_timestep = false;
    tp::allexited = true;
    tp::tr.sink.deallocate();
    std::filesystem::remove("d.o.particle_travel_time.csv");
    driver_trace_particle();
    EXPECT_FALSE(tp::tr.sink.allocated());
    EXPECT_EQ(tp::ptc(1).npoints, 2);
    EXPECT_TRUE(std::filesystem::exists("d.o.particle_travel_time.csv"));
}

TEST(DriverDeathTest, BadSettingsStopTheFirstStep) {
    auto run = [] {
        testing::TempDir dir;
        model(false);
        // Set after model, which puts 100 here.
        tp::tr.maxtracecount = 0;
        driver_trace_particle();
        // Reached only if the settings are accepted; code 0 then fails the test, which expects 1.
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "INPUT ERROR(.|\n)*maxtracecount");
}

}  // namespace
}  // namespace tnw
