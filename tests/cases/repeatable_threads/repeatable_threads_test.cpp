// Runs at a fixed thread count repeat bit for bit: a small model with every flow domain (porous
// medium, dual continuum with a cut-off wall, fracture, overland, channel, well, tile drain) and a
// solute, taken out of rest so that water and solute move in and between every domain, run four
// times on two threads; every file the runs leave in their working folders is the same byte for
// byte. (The threaded assembly and balance passes add into shared rows and sums; an order of
// additions that follows the threads' timing shows here in the last bits of heads, rates and
// concentrations.)
//
// Run alone: ctest -R RepeatableThreads (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSteps = 4, kRuns = 4;
constexpr double kDt = 10.0;
constexpr int kSheet = 9;  // nodes per node sheet

// The box with buried heads scattered about the water table and a few centimetres of surface and
// channel water that differ from node to node, a tracer held at a quarter of the porous-medium nodes.
t::CaseModel moving_box() {
    // Big enough for each of the two threads to have elements that add into rows of the other's.
    t::every_domain_box(kWaterTable, 3, 3, 5);
    // Room for the preconditioner's fill of the larger box.
    vd::nja = 100 * vd::hold.size();
    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int s = 1; s <= kSteps; ++s) vd::target_time(s) = s * kDt;
    // Steps cut where the Newton iteration does not settle, as a run of a real model does.
    vd::tcontrol = true;
    vd::deltain = 1.0, vd::deltamin = 1.0e-6, vd::deltamax = kDt;
    vd::control_head = true, vd::dh_allowed = 1.0;
    vd::nts_out = 2;
    vd::output_time.allocate(2);
    vd::output_time(1) = 2 * kDt, vd::output_time(2) = kSteps * kDt;
    // Porous-medium heads scattered about the water table drive flows in it and into every buried
    // domain (the top sheet, under the surface, at rest); the surface water starts dry, at the ground,
    // the other domains at the water table.
    for (int k = 1; k <= vd::nn - kSheet; ++k) vd::hold(k) = kWaterTable + 0.3 * std::sin(1.7 * k);
    std::vector<int> entry;
    for (int pm = 1; pm <= vd::nn; pm += 4) entry.push_back(pm);
    t::Solute s;
    s.al = 0.5, s.at = 0.05, s.diffusion = 1.0e-9, s.decay = 1.0e-4, s.kd = 0.1;
    t::add_transport({s}, 0.0, {{entry, 1, 1.0}}, 0.5);
    return {};
}

using Files = std::map<std::string, std::string>;

// The bytes of a file less what reads the clock: the creation stamp in the header of a series file,
// the wall-clock times that close the listing and the CPU and wall times (the eighth and ninth
// columns) of the Newton summary's rows.
std::string clock_free(const std::string& name, const std::string& bytes) {
    std::string kept;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(at, end - at);
        at = end;
        if (line.find("DATASETAUXDATA Date_Created=") != std::string::npos) continue;
        if (name.ends_with(".lst") && line.find(" time (s) =") != std::string::npos) continue;
        if (name.ends_with("newton_info.dat") && line.starts_with(" ")) {
            std::istringstream in(line);
            std::string item, row;
            for (int column = 1; in >> item; ++column)
                if (column != 8 && column != 9) row += item + " ";
            line = row + "\n";
        }
        kept += line;
    }
    return kept;
}

// Every regular file of the working folder (the model's inputs among them) and its bytes, less the
// clock readings; the run's wall-clock time file (".time") is left out.
Files folder_files() {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.ends_with(".time")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[name] = clock_free(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

// The files of one run on two threads in a fresh working folder.
Files run_once() {
    t::TempDir dir;
    t::write_case(moving_box);
    t::use_threads(2);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
    return folder_files();
}

// The first byte at which two contents differ, as a short description.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // The line of a text file around it (raw bytes of a binary one, for what they show).
    const std::size_t from = a.rfind('\n', i) == std::string::npos ? 0 : a.rfind('\n', i) + 1;
    auto around = [&](const std::string& s) {
        return s.substr(from, std::min<std::size_t>(i - from + 40, 160));
    };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i) + ":\n  " + around(a) + "\n  " + around(b);
}

TEST(RepeatableThreads, FourRunsOnTwoThreadsWriteTheSameFiles) {
    const Files first = run_once();
    // The runs write what the case asks for: heads of every domain, concentrations, balances.
    for (const char* stem : {"ao.head_pm.", "ao.head_dual.", "ao.head_frac.", "ao.head_olf.", "ao.head_well.",
                             "ao.head_tile.", "ao.head_chan.", "ao.conc_pm.tracer.", "ao.water_balance.dat",
                             "ao.mass_balance_summary.tracer.dat"}) {
        bool found = false;
        for (const auto& [name, bytes] : first) found = found || name.rfind(stem, 0) == 0;
        EXPECT_TRUE(found) << "no file " << stem << "*";
    }
    for (int run = 2; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Files again = run_once();
        for (const auto& [name, bytes] : first) {
            const auto it = again.find(name);
            if (it == again.end()) {
                ADD_FAILURE() << name << " is missing";
            } else if (it->second != bytes) {
                ADD_FAILURE() << name << " differs: " << first_difference(bytes, it->second);
            }
        }
        for (const auto& [name, bytes] : again)
            if (first.count(name) == 0) ADD_FAILURE() << name << " is new";
    }
}

}  // namespace
}  // namespace tnw
