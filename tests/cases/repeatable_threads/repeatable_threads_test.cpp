// Runs at a fixed thread count repeat bit for bit: a small model with every flow domain (porous
// medium, dual continuum with a cut-off wall, fracture, overland, channel, well, tile drain) and a
// solute, taken out of rest so that water and solute move in and between every domain, run four
// times on two threads; every file the runs leave in their working folders is the same byte for
// byte. (The threaded assembly and balance passes add into shared rows and sums; an order of
// additions that follows the threads' timing shows here in the last bits of heads, rates,
// concentrations and the sums of a nodal mass-storage set.) The box is just tall enough that the
// 3-D passes of flow and transport split over the two threads, as a second test shows; a third
// repeats the balance passes in one process and compares the mass-storage sums bit for bit.
//
// Run alone: ctest -R RepeatableThreads (from the build folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSteps = 4, kRuns = 4;
constexpr double kDt = 10.0;
// Node sheets: 2 x 2 x 8 = 32 elements, each element layer four pass indices, a node's elements
// eight neighbouring ones, so two threads take the 3-D passes in two phases of chunks of two
// layers (fewer sheets run the passes on one thread).
constexpr int kSheets = 9;

// The box with buried heads scattered about the water table and a few centimetres of surface and
// channel water that differ from node to node, a tracer held at a quarter of the porous-medium nodes,
// and a nodal mass-storage set of every third porous-medium node.
t::CaseModel moving_box() {
    // Steps cut where the Newton iteration does not settle, as a run of a real model does;
    // porous-medium heads scattered about the water table drive flows in it and into every buried
    // domain (the top sheet, under the surface, at rest); the surface water starts dry, at the
    // ground, the other domains at the water table.
    t::stirred_every_domain_box(kWaterTable, kSheets, kSteps, kDt, {2 * kDt, kSteps * kDt});
    std::vector<int> entry;
    for (int pm = 1; pm <= vd::nn; pm += 4) entry.push_back(pm);
    t::Solute s;
    s.al = 0.5, s.at = 0.05, s.diffusion = 1.0e-9, s.decay = 1.0e-4, s.kd = 0.1;
    t::add_transport({s}, 0.0, {{entry, 1, 1.0}}, 0.5);
    namespace nm = nodalmassstoragemod;
    rt::Array<int> chosen;
    chosen.allocate((vd::nn + 2) / 3);
    for (int k = 1; k <= chosen.size(); ++k) chosen(k) = 3 * k - 2;
    nm::nodalmsobscount = 1;
    nm::nodalms.allocate(1);
    nm::nodalms(1).init(chosen, "thirds", vd::nsptot);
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
    EXPECT_NE(r.out.find("Number of CPUs applied               =          2"), std::string::npos) << r.out;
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
    for (const char* stem :
         {"ao.head_pm.", "ao.head_dual.", "ao.head_frac.", "ao.head_olf.", "ao.head_well.", "ao.head_tile.",
          "ao.head_chan.", "ao.conc_pm.tracer.", "ao.water_balance.dat", "ao.mass_balance_summary.tracer.dat",
          "ao.nodal_mass_storage.thirds.tracer.dat"}) {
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

// In a child with standard input closed: reads the case in the working folder and sets it up as a
// run does.
void set_up_in_child() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) ::dup2(fd, 0);
    initialize_program();
}

// The box's 3-D passes (porous medium and dual continuum; transport takes the flow passes' chunks)
// split over two threads: otherwise the runs above would not add on two threads at all.
TEST(RepeatableThreads, TheThreeDimensionalPassesSplitOverTwoThreads) {
    namespace ap = assembly_positions;
    t::TempDir dir;
    t::write_case(moving_box);
    const t::ChildResult r = t::run_in_child([] {
        set_up_in_child();
        for (int pass : {1, 3}) {
            vd::processing_3d = pass;
            const ap::ChunkSplit split = ap::chunk_split(ap::positions_3d(), 2);
            std::printf("pass %d: %d elements, %d threads, %d phases\n", pass, split.count, split.threads,
                        split.phases);
        }
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pass 1: 32 elements, 2 threads, 2 phases"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pass 3: 32 elements, 2 threads, 2 phases"), std::string::npos) << r.out;
}

// The sums of the nodal mass-storage set: their file prints ten decimals, so an order of additions
// that follows the threads' timing does not show in the runs above (their last bits feed nothing
// back). Here the transport balance of the box's first state on two threads, again and again, gives
// the same bits every time.
TEST(RepeatableThreads, BalancePassesOnTwoThreadsGiveTheSameStorageSums) {
    namespace nm = nodalmassstoragemod;
    t::TempDir dir;
    t::write_case(moving_box);
    constexpr int kRepeats = 200;
    const t::ChildResult r = t::run_in_child([] {
        set_up_in_child();
        begin_timestep();
        preprocess_all();
        vd::numthread = 2;
        // Concentrations that differ from node to node in every domain.
        for (int k = 1; k <= static_cast<int>(vd::cnew.size()); ++k) {
            vd::cnew(k) = 0.5 + 0.4 * std::sin(0.7 * k);
            vd::cold(k) = 0.5 + 0.4 * std::cos(1.3 * k);
        }
        nm::MassStorageAll& sums = nm::nodalms(1).storage;
        std::vector<double> first;
        int differ = 0;
        for (int k = 1; k <= kRepeats; ++k) {
            TransportBalanceTerms terms;
            mass_balance_transport_terms(1, terms);
            const std::vector<double> now(sums.values(), sums.values() + nm::MassStorageAll::kValues);
            if (first.empty()) first = now;
            if (std::memcmp(now.data(), first.data(), now.size() * sizeof(double)) != 0) ++differ;
        }
        std::printf("%d of %d balances differ from the first\n", differ, kRepeats);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::string none = "\n0 of " + std::to_string(kRepeats) + " balances differ";
    EXPECT_NE(r.out.find(none), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tnw
