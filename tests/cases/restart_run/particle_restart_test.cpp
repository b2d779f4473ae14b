// Particles across a continuation: the particles-and-age example (particles carried up a saturated
// column to its outlet, 50 steps of 5 d, trace files every 50 d), stopped and continued by the
// next start in the same folder, writes the particle files of the run never stopped, byte for byte:
// the trace files of every output time, the location file and the travel-time table. It is stopped
// once by a wall-clock budget of 0 (after its first step) and once by SIGINT (raised while the
// pair of step 13 is written, so that the run stops after step 14, with particles part-way up the
// column and the second trace file not yet due).
//
// Masked: only the creation-date line of the plot files ("DATASETAUXDATA Date_Created=..."), which
// each start stamps with its own wall-clock date.
//
// Run alone: ctest -R ParticleRestart (from the build folder).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/examplemodels.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/control/restart.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

// The example, with its restart pair written after every step (the pair write is where the
// interrupted run is stopped).
void build_example() {
    ASSERT_TRUE(write_example("particles-age"));
    write_case([] {
        CaseModel m = example_models().at("particles-age")();
        vd::restarton = true;
        vd::restartfreq = 0.0;
        return m;
    });
}

std::string control_file(const std::string& budget, int index) {
    return "__Number_of_CPU\n           1\n__Writing_Output_Time\n " + budget + "\n__Simulation_Restart\n" +
           std::string(12 - std::to_string(index).size(), ' ') + std::to_string(index) + "\n";
}

// A plot or table file without its creation-date line.
std::string without_date(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("DATASETAUXDATA Date_Created=", 0) == 0) continue;
        // A VTK trace file carries the date in its title line, as "Date_Created=...;".
        if (const auto at = line.find("Date_Created="); at != std::string::npos)
            line.erase(at, line.find(';', at) - at);
        out += line + "\n";
    }
    return out;
}

// The particle files of the folder by name.
std::map<std::string, std::string> particle_files(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ao.particle_", 0) == 0) files[name] = without_date(dir.read(name));
    }
    return files;
}

// The first line in which b differs from a, both lines shown.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string u, v;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(x, u)),
                   more_b = static_cast<bool>(std::getline(y, v));
        if (!more_a && !more_b) return "none";
        if (!more_a || !more_b || u != v)
            return "line " + std::to_string(line) + ": uninterrupted \"" + (more_a ? u : "(end)") +
                   "\", continued \"" + (more_b ? v : "(end)") + "\"";
    }
}

void expect_clean_end(const ChildResult& r, const TempDir& dir) {
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err << dir.read("ao.lst");
}

TEST(ParticleRestart, AStoppedAndContinuedRunWritesTheParticleFilesOfTheUninterruptedRun) {
    std::map<std::string, std::string> whole;
    {
        TempDir dir;
        build_example();
        expect_clean_end(run_program(TNW_BINARY), dir);
        whole = particle_files(dir);
    }
    // The five trace files, the location file and the travel-time table.
    ASSERT_EQ(whole.size(), 7u);
    ASSERT_TRUE(whole.count("ao.particle_trace.0005.vtk"));

    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGINT after step 14" : "budget of 0, after step 1");
        TempDir dir;
        build_example();
        if (by_signal) {
            const ChildResult stopped = run_in_child([] {
                restartmod::before_renames = [] {
                    static int writes = 0;
                    if (++writes == 13) std::raise(SIGINT);
                };
                velmora();
            });
            ASSERT_TRUE(stopped.exited && stopped.status == 130)
                << stopped.status << stopped.out << stopped.err;
            ASSERT_NE(stopped.out.find("after accepted step 14 "), std::string::npos) << stopped.out;
        } else {
            dir.write("parallelindx.dat", control_file("0.0", 1));
            expect_clean_end(run_program(TNW_BINARY), dir);
            ASSERT_EQ(read_series("ao.water_balance.dat").rows.size(), 1u);
        }
        dir.write("parallelindx.dat", control_file("1.0e30", 2));
        expect_clean_end(run_program(TNW_BINARY), dir);
        const std::map<std::string, std::string> continued = particle_files(dir);
        ASSERT_EQ(continued.size(), whole.size());
        for (const auto& [name, text] : whole) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(continued.count(name));
            EXPECT_TRUE(continued.at(name) == text) << first_difference(text, continued.at(name));
        }
    }
}

}  // namespace
}  // namespace tnw
