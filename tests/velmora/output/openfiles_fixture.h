// Shared set-up of the tests of the time-series files opened at set-up: a small fresh run of
// prefix "abc", its conditions, the run of open_files in a child and golden comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../bc/noflowconditions.h"
#include "support/tempdir.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/open_files.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace openfiles_fixture {

namespace vd = tnw::vr_data;
namespace bd = tnw::bc_data;

// The creation stamp differs from run to run.
inline std::string masked(const std::string& text) {
    static const std::regex stamp(R"(Date_Created="[^"]*")");
    return std::regex_replace(text, stamp, "Date_Created=\"*\"");
}

inline std::string golden(const std::string& name) {
    std::ifstream in(std::string(TNW_TEST_DATA_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares a file with its golden copy; TNW_WRITE_GOLDEN names a folder that receives the file
// as written, for review.
inline void expect_golden(const tnw::testing::TempDir& dir, const std::string& file,
                          const std::string& gold) {
    const std::string text = masked(dir.read(file));
    if (const char* out = std::getenv("TNW_WRITE_GOLDEN"))
        std::ofstream(std::string(out) + "/" + gold) << text;
    EXPECT_EQ(text, golden(gold)) << file;
}

// A fresh transient run of prefix "abc" in metres and days.
inline void model() {
    vd::prefix = "abc";
    vd::restart_sim = 1;
    vd::appendoutput = false;
    vd::restarton = false;
    vd::restartfreq = 0.0;
    vd::lst_off = true;
    vd::ntit = 0;
    vd::transport = false;
    vd::steady_state = false;
    vd::tinit = 0.0;
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 10.0;
    // No condition and no condition output unless the test adds them.
    tnw::testing::noflowconditions();
    bd::nbc = 0;
    vd::dobdlinktrans = false;
    vd::runtimeinfo = vd::track_sim_progress = vd::tcontrol = vd::writeflowdivergence = false;
    vd::gopredefinedflow = vd::dodefinedtransientflow = vd::saturated = false;
    vd::kwrith = vd::kwrithc = 0;
    // No species, water-table points or wall leakage outputs unless the test adds them.
    vd::nspeciesmob = vd::nsptot = 0;
    vd::spname.deallocate();
    vd::is_temperature.deallocate();
    vd::is_colloid.deallocate();
    vd::npa.deallocate();
    vd::ispmb.deallocate();
    vd::root_uptake_partition.deallocate();
    // Nor kinds of condition the balance columns follow.
    vd::existbc_head = vd::existbc_seepage = vd::existbc_criticaldepth = vd::existbc_fluxnodaloutlet = false;
    vd::watertableobscount = 0;
    vd::numwallleakageoutput = 0;
    tnw::unitsparsermod::lengthbase = "m";
    tnw::unitsparsermod::timebase = "d";
    tnw::unitsparsermod::massbase = "kg";
    // Earlier tests of the same program may leave sets of other modules behind.
    tnw::fluidvolumemod::nvol = 0;
    tnw::polygontrackingmod::dopolygontracking = false;
    tnw::nodalmassstoragemod::nodalmsobscount = 0;
}

// The lines of a text file of the folder.
inline std::vector<std::string> lines_of(const tnw::testing::TempDir& dir, const std::string& file) {
    std::vector<std::string> v;
    std::istringstream in(dir.read(file));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The catalogue lines of the run.
inline std::vector<std::string> catalogue(const tnw::testing::TempDir& dir) {
    return lines_of(dir, "catalogue.txt");
}

inline void set_names(tnw::rt::Array<std::string>& a, std::vector<std::string> v) {
    a.allocate(static_cast<int>(v.size()));
    for (int i = 1; i <= static_cast<int>(v.size()); ++i) a(i) = v[static_cast<std::size_t>(i - 1)];
}

// Observation wells of these names and node counts.
inline void wells(std::vector<std::string> names, std::vector<int> nodes) {
    vd::obs_wells = true;
    vd::nobsw = static_cast<int>(names.size());
    set_names(vd::obs_well_name, names);
    vd::nn_obsw.allocate(vd::nobsw);
    for (int i = 1; i <= vd::nobsw; ++i) vd::nn_obsw(i) = nodes[static_cast<std::size_t>(i - 1)];
}

// Reads the framed records of an unformatted sequential file as 4-byte integers.
inline std::vector<std::int32_t> words(const std::string& bytes) {
    std::vector<std::int32_t> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// A restarted run that appends to the previous run's output, with restart output every 600
// seconds: plot files are cut back to 2.25, half a step after the restart time 2.
inline void appending_restart() {
    vd::restart_sim = 2;
    vd::appendoutput = true;
    vd::restarton = true;
    vd::restartfreq = 600.0;
    vd::re_simtime = 2.0;
    vd::delta = 0.5;
}

inline void run_open_files() {
    vd::outfilewriter.init("catalogue.txt");
    tnw::open_files();
}

// The model's boundary conditions: name, type and second parameter, all flow conditions.
inline void conditions(std::vector<std::tuple<std::string, int, double>> list) {
    bd::nbc = static_cast<int>(list.size());
    bd::bc_name.allocate(bd::nbc);
    bd::bc_type.allocate(bd::nbc);
    bd::bc_equation.allocate(bd::nbc);
    bd::bc_plot.allocate(bd::nbc);
    bd::bc_plot.fill(0);
    bd::plotbc_unit.allocate(bd::nbc);
    bd::plotbc_unit.fill(0);
    bd::bc_parameters.allocate(20, std::max(bd::nbc, 1));
    bd::bc_parameters.fill(0.0);
    for (int i = 1; i <= bd::nbc; ++i) {
        const auto& [name, type, p2] = list[static_cast<std::size_t>(i - 1)];
        bd::bc_name(i) = name;
        bd::bc_type(i) = type;
        bd::bc_equation(i) = 1;
        bd::bc_parameters(2, i) = p2;
    }
    vd::max_bc_output = bd::nbc;
}

}  // namespace openfiles_fixture
