// The restart pair: the info file's lines and its reader, the periodic write, the rotation to the
// "_prev" names without ever leaving half a file, and the state file's round trip and size check.
#include "velmora/control/restart.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "rt/stop.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;
using testing::TempDir;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

std::int64_t size_of(const char* name) {
    return static_cast<std::int64_t>(std::filesystem::file_size(name));
}

void fill(rt::Array<double>& a, int n, double base) {
    a.allocate(1, n);
    for (int i = 1; i <= n; ++i) a(i) = base + i / 7.0;
}

// Time controls of a small flow-only run.
void set_time_controls(bool with_transport) {
    vd::sim_time = 0.1;
    vd::delta = 1.0 / 3.0;
    vd::ntloop_target = 4;
    vd::iphead = 7;
    vd::transport = with_transport;
    vd::ipconc.allocate(1, 1);
    vd::ipconc(1) = 9;
    vd::re_append = true;
    vd::restart_sim = 3;
    vd::ntstep = 5;
}

TEST(RestartInfo, LinesOfFlowOnlyAndTransportRuns) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    set_time_controls(false);
    vd::nunk = 2;
    fill(vd::hnew, 2, 1.0);
    writerestart();
    EXPECT_EQ(dir.read("restart_file_info.dat"),
              " __initial_time\n"
              "  0.10000000000000001     \n"
              " __initial_timestep\n"
              "  0.33333333333333331     \n"
              " __ntloop_target\n"
              "           4\n"
              " __iphead\n"
              "           7\n"
              " __append_to_output_files(F=false,T=true)\n"
              " T\n"
              " __restart_stamp\n"
              "           3           5  0.10000000000000001     \n");
    vd::transport = true;
    vd::re_append = false;
    vd::cnew.allocate(1, 2);
    writerestart();
    std::string text = dir.read("restart_file_info.dat");
    EXPECT_TRUE(contains(text, " __iphead\n           7\n __ipconc\n           9\n")) << text;
    EXPECT_TRUE(contains(text, "(F=false,T=true)\n F\n")) << text;
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 14);
}

TEST(RestartInfo, TimesReadBackBitForBit) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const double values[] = {0.1, 1.0 / 3.0, 1e-300, std::numeric_limits<double>::denorm_min(), 1e20};
    for (double v : values) {
        TempDir dir;
        ChildResult r = run_in_child([v] {
            set_time_controls(false);
            vd::sim_time = v;
            vd::delta = -v;
            vd::hnew.allocate(1, 1);
            writerestart();
            vd::re_simtime = vd::re_delta = 0.0;
            readrestart();
            if (std::memcmp(&vd::re_simtime, &v, sizeof v) != 0) rt::stop(3);
            double minus = -v;
            if (std::memcmp(&vd::re_delta, &minus, sizeof v) != 0) rt::stop(4);
            if (vd::re_ntloop_target != 4 || vd::re_iphead != 7 || vd::re_ipconc != 0 || !vd::re_append ||
                !vd::krestar || vd::krestarc)
                rt::stop(5);
        });
        EXPECT_TRUE(r.exited && r.status == 0) << v << " " << r.status << r.err;
    }
}

struct InfoCase {
    const char* name;
    const char* text;
    int status;           // 0: read; 1: stopped
    const char* message;  // part of standard error when stopped
};

TEST(RestartInfo, ReaderTakesKeysInAnyFormAndRefusesWhatItCannotRead) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const char* all_keys =
        " __initial_time\n 5.\n __initial_timestep\n 2.\n __ntloop_target\n 3\n __iphead\n 4\n"
        " __append_to_output_files(F=false,T=true)\n F\n __restart_stamp\n 1 2 5.\n";
    const InfoCase cases[] = {
        {"as written", all_keys, 0, ""},
        {"capitals, tabs, other order, empty lines, repeated key",
         "\t__IPHEAD  \n\n\n 1\n __Append_To_Output_Files(F=false,T=true)\n F\n  __INITIAL_TIME\t\n 5.0d0\n"
         " __initial_timestep\n 2\n __ntloop_target\n 3, rest ignored\n __iphead\n 4\n __RESTART_STAMP\n 1, "
         "2, 5.\n",
         0, ""},
        {"unknown key", " __initial_time\n 5.\n __bogus\n 1\n", 1,
         "Unrecognized instruction reading restart info file restart_file_info.dat\n"
         "Please check the file since it may be corrupted."},
        {"empty line where a key is expected", " __initial_time\n 5.\n\n", 1,
         "Unrecognized instruction reading restart info file restart_file_info.dat"},
        {"missing key",
         " __initial_time\n 5.\n __initial_timestep\n 2.\n __ntloop_target\n 3\n __iphead\n 4\n", 1,
         "Key __append_to_output_files(F=false,T=true) is missing from restart info file "
         "restart_file_info.dat"},
        {"unreadable value", " __initial_time\n five\n", 1,
         "Error reading the value of __initial_time in restart info file restart_file_info.dat"},
        {"key without value", " __iphead\n", 1,
         "Error reading the value of __iphead in restart info file restart_file_info.dat"},
        {"no file", nullptr, 1, "Failed to open file: restart_file_info.dat"},
    };
    for (const InfoCase& c : cases) {
        TempDir dir;
        if (c.text) dir.write("restart_file_info.dat", c.text);
        ChildResult r = run_in_child([] {
            readrestart();
            if (vd::re_simtime != 5.0 || vd::re_delta != 2.0 || vd::re_ntloop_target != 3 ||
                vd::re_iphead != 4 || vd::re_append)
                rt::stop(3);
        });
        ASSERT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (c.status != 0) {
            EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
        }
        if (!c.text) {
            EXPECT_FALSE(std::filesystem::exists("restart_file_info.dat")) << c.name;
        }
    }
}

TEST(RestartWrite, PeriodicWritesFollowTheWallClockInterval) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 1);
        vd::restarton = true;
        vd::restartfreq = 3600.0;
        vd::sim_time = 1234.5;
        writerestartattime(10.0);  // first call: writes
        rt::write_line(rt::stdout_unit, "after first");
        writerestartattime(3000.0);  // 2990 s later: not due
        rt::write_line(rt::stdout_unit, "after second");
        writerestartattime(3610.0);  // 3600 s after the first write: due
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out,
              "\n Updating restart data at time  1.234500000000000E+003\nafter first\nafter second\n"
              "\n Updating restart data at time  1.234500000000000E+003\n");
    EXPECT_TRUE(std::filesystem::exists("restart_file_info_prev.dat"));

    TempDir every;
    r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 1);
        vd::restarton = true;
        vd::restartfreq = 0.0;
        for (double t : {1.0, 1.5, 2.0}) writerestartattime(t);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::exists("restart_state_prev.dat"));

    TempDir off;
    r = run_in_child([] {
        vd::restarton = false;
        writerestartattime(1e9);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(off.path()));
}

TEST(RestartWrite, SecondWriteKeepsTheFirstPairAsPreviousAndAStoppedWriteChangesNothing) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 3);
        for (int k = 1; k <= 3; ++k) {
            vd::hnew.fill(k);
            vd::ntloop_target = k;
            writerestart();
        }
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    auto head_in = [&](const std::string& name) {
        std::string s = dir.read(name);
        double h = 0;
        std::memcpy(&h, s.data() + 4, 8);
        return h;
    };
    EXPECT_EQ(head_in("restart_state.dat"), 3.0);
    EXPECT_EQ(head_in("restart_state_prev.dat"), 2.0);
    EXPECT_TRUE(contains(dir.read("restart_file_info_prev.dat"), " __ntloop_target\n           2\n"));
    EXPECT_FALSE(std::filesystem::exists("restart_file_info.dat.tmp"));

    // A state write that fails part-way (the file-size limit is reached after the info file and
    // the head of the state) leaves both pairs byte for byte as they were.
    const std::string info_prev = dir.read("restart_file_info_prev.dat"),
                      state_prev = dir.read("restart_state_prev.dat");
    r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 3);
        vd::hnew.fill(9.0);
        writerestart();  // first write of this run: nothing to rotate
        vd::hnew.allocate(1, 100000);
        vd::hnew.fill(7.0);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        writerestart();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "restart_state.dat.tmp")) << r.err;
    EXPECT_EQ(head_in("restart_state.dat"), 9.0);
    const std::string info9 = dir.read("restart_file_info.dat"), state9 = dir.read("restart_state.dat");
    EXPECT_EQ(dir.read("restart_file_info_prev.dat"), info_prev);
    EXPECT_EQ(dir.read("restart_state_prev.dat"), state_prev);

    // A temporary that cannot be created (a folder of its name) stops before any rename.
    std::filesystem::remove("restart_state.dat.tmp");
    std::filesystem::create_directory("restart_state.dat.tmp");
    r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 3);
        vd::irestart = 0;
        writerestart();
        writerestart();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Failed to open file: restart_state.dat.tmp")) << r.err;
    EXPECT_EQ(dir.read("restart_file_info.dat"), info9);
    EXPECT_EQ(dir.read("restart_state.dat"), state9);
    EXPECT_EQ(dir.read("restart_state_prev.dat"), state_prev);
}

TEST(RestartWrite, FailedRotationWarnsAndTheNewPairStillTakesItsPlace) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        set_time_controls(false);
        vd::hnew.allocate(1, 1);
        vd::hnew(1) = 1.0;
        writerestart();
        // A folder under the previous name cannot be replaced by a file.
        std::filesystem::create_directories("restart_state_prev.dat/x");
        vd::hnew(1) = 2.0;
        writerestart();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_TRUE(contains(r.err + r.out,
                         "Mismatch between restart files: restart_file_info_prev.dat and "
                         "restart_state_prev.dat"))
        << r.err << r.out;
    std::string s = dir.read("restart_state.dat");
    double h = 0;
    std::memcpy(&h, s.data() + 4, 8);
    EXPECT_EQ(h, 2.0);
}

// A run killed between the renames of its second write leaves the new info file beside the state
// file of the first write: the next start refuses the pair, naming both files, and the "_prev" pair
// is the complete first pair. Without the kill the next start continues from the heads written.
TEST(RestartWrite, KillBetweenRenamesNeverGivesAWrongContinuation) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    for (bool kill : {true, false}) {
        TempDir dir;
        ChildResult r = run_in_child([kill] {
            set_time_controls(false);
            vd::hnew.allocate(1, 2);
            vd::hnew.fill(1.0);
            vd::ntstep = 1;
            writerestart();
            vd::hnew.fill(2.0);
            vd::ntstep = 2;
            vd::sim_time = 0.2;
            if (kill) restartmod::between_renames = [] { std::raise(SIGKILL); };
            writerestart();
        });
        if (kill) {
            ASSERT_FALSE(r.exited);
            EXPECT_EQ(r.status, SIGKILL);
            EXPECT_TRUE(contains(dir.read("restart_file_info_prev.dat"),
                                 " __restart_stamp\n           3           1  0.1"));
        } else {
            ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        }
        r = run_in_child([] {
            set_time_controls(false);
            vd::hnew.allocate(1, 2);
            vd::hold.allocate(1, 2);
            vd::hnew.fill(-1.0);
            readrestart();
            restartmod::readrestartstate(2);
            if (vd::hnew(1) != 2.0 || vd::hold(2) != 2.0 || vd::re_simtime != 0.2) rt::stop(3);
        });
        ASSERT_TRUE(r.exited) << kill;
        if (kill) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.err,
                                 "Restart files restart_file_info.dat and restart_state.dat were not written "
                                 "together: restart_file_info.dat has restart index 3, step 2,"))
                << r.err;
            EXPECT_TRUE(contains(r.err, "restart_state.dat has restart index 3, step 1,")) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

// ---- the state file ----

// Sets up the state of one switch set; fills every array of its items with distinct values.
struct StateCase {
    const char* name;
    std::function<void()> set;
    std::int64_t
        bytes;  // expected size of the items (the file adds its 16-byte stamp), or -1 when not checked
};

void base_model(int nunk) {
    vd::nunk = nunk;
    fill(vd::hnew, nunk, 10.0);
    vd::hold.allocate(1, nunk);
    vd::output_line.assign(300, ' ');
}

void set_bc_types(std::initializer_list<int> types) {
    bc_data::nbc = static_cast<int>(types.size());
    bc_data::bc_type.allocate(1, bc_data::nbc);
    bc_data::bc_parameters.allocate(1, 20, 1, bc_data::nbc);
    int i = 0;
    for (int t : types) {
        bc_data::bc_type(++i) = t;
        for (int p = 1; p <= 20; ++p) bc_data::bc_parameters(p, i) = 100 * i + p;
    }
}

std::vector<StateCase> state_cases() {
    return {
        {"flow only", [] { base_model(5); }, 4 + 8 * 5},
        {"overland maxima",
         [] {
             base_model(5);
             vd::overland_flow = true;
             fill(vd::maxwaterdeptholf, 3, 0.5);
         },
         4 + 8 * 5 + 8 * 3},
        {"transport 1000 x 2",
         [] {
             base_model(1000);
             vd::transport = true;
             vd::nsptot = 2;
             fill(vd::cnew, 2000, 0.25);
             vd::cold.allocate(1, 2000);
         },
         4 + 8000 + 16000},
        {"transport, immobile, colloid, dual colloid",
         [] {
             base_model(4);
             vd::transport = vd::dual_porosity = vd::colloid_transport = vd::dual_continuum = true;
             fill(vd::cnew, 8, 0.25);
             vd::cold.allocate(1, 8);
             fill(vd::cimnew, 8, 0.75);
             vd::cimold.allocate(1, 8);
             vd::csolid.allocate(1, 4, 1, 2);
             vd::csolid.fill(3.5);
             vd::csolid_old.allocate(1, 4, 1, 2);
             vd::csolid_dual.allocate(1, 3, 1, 2);
             vd::csolid_dual.fill(4.5);
             vd::csolid_dual_old.allocate(1, 3, 1, 2);
         },
         4 + 32 + 64 + 64 + 64 + 48},
        {"irrigation conditions 3 and 7, reservoirs, snow, flux nodal",
         [] {
             base_model(2);
             set_bc_types({1, 2, 37, 28, 39, 4, 37, 39});
             vd::existbc_irrigation = vd::existbc_reservoir = vd::existbc_reservoirspillway = true;
             vd::existbc_snowmelt = vd::existbc_rainsnowmelt = vd::existbc_fluxnodal = true;
             vd::existbc_fluxnodaloutlet = true;  // fnoreservoir not allocated: no item
             fill(vd::reservoir_storage, 8, 2.0);
             vd::reservoir_storage_old.allocate(1, 8);
             fill(vd::reservoir_schedule_s, 8, 3.0);
             vd::resspilldata.allocate(1, 2);
             vd::resspilldata(1).storage_end = 11.0;
             vd::resspilldata(2).storage_end = 12.0;
             vd::snow_depth = 0.3;
             fill(vd::snowdepth, 2, 0.1);
             vd::snowdepth_old.allocate(1, 2);
             bc_data::head_falling.allocate(1, 8);
             bc_data::head_rising.allocate(1, 8);
             bc_data::head_falling(2) = 1;
             bc_data::head_rising(5) = 1;
         },
         4 + 16 + 8 * 8 + 64 + 64 + 16 + 8 + 16 + 32 + 32},
        {"flux nodal outlet reservoir, ET interval scheme, freezing with dual ice",
         [] {
             base_model(3);
             set_bc_types({26, 5});
             vd::existbc_fluxnodaloutlet = true;
             vd::fnoreservoir.allocate(1, 2, 1, 2);
             vd::fnoreservoir(1, 1) = 1.25;
             vd::fnoreservoir(2, 2) = 2.5;
             vd::evapotranspiration = true;
             vd::canopyevapinterval = 2;
             fill(vd::storint_et, 4, 0.01);
             vd::old_storint_et.allocate(1, 4);
             vd::canopystate.allocate(1, 4);
             vd::canopystate(3) = 2;
             vd::canopystateold.allocate(1, 4);
             fill(vd::canopyintervalsz, 4, 60.0);
             vd::canopyintervalszold.allocate(1, 4);
             vd::freezing_thawing = vd::dual_continuum = vd::dual_freezing_by_pm_temperature = true;
             vd::no_freezing_dual = false;
             fill(vd::temperature_pm, 3, -1.0);
             fill(vd::nodal_ice_sat, 3, 0.2);
             vd::nodal_ice_sat_old.allocate(1, 3);
             fill(vd::nodal_ice_sat_dual, 2, 0.3);
             vd::nodal_ice_sat_dual_old.allocate(1, 2);
         },
         4 + 24 + 32 + 32 + 16 + 32 + 24 + 24 + 16},
        {"water age, mine advance, channel maxima",
         [] {
             base_model(3);
             trackwateragemod::trackwaterage = true;
             fill(trackwateragemod::agenew, 3, 100.0);
             trackwateragemod::ageold.allocate(1, 3);
             vd::domineplan = true;
             vd::mineplan.advancestate.allocate(1, 4);
             vd::mineplan.advancestate(2) = 1;
             vd::mineplan.advancestate(4) = 2;
             vd::channelsexist = true;
             fill(vd::maxwaterdepthchan, 2, 0.7);
         },
         4 + 24 + 24 + 16 + 16},
    };
}

// Everything the state file holds, as bytes, to compare a state before the write and after the read.
std::string snapshot() {
    std::string s;
    auto add = [&](const auto& a) {
        if (a.size()) s.append(reinterpret_cast<const char*>(a.data()), sizeof(*a.data()) * a.size());
        s += '|';
    };
    add(vd::hnew), add(vd::hold), add(vd::cnew), add(vd::cold), add(vd::cimnew), add(vd::cimold);
    add(vd::csolid), add(vd::csolid_old), add(vd::csolid_dual), add(vd::csolid_dual_old);
    add(bc_data::bc_parameters), add(vd::reservoir_storage), add(vd::reservoir_storage_old);
    add(vd::reservoir_schedule_s), add(vd::snowdepth), add(vd::snowdepth_old), add(bc_data::head_falling);
    add(bc_data::head_rising), add(vd::fnoreservoir), add(vd::storint_et), add(vd::old_storint_et);
    add(vd::canopystate), add(vd::canopystateold), add(vd::canopyintervalsz), add(vd::canopyintervalszold);
    add(vd::temperature_pm), add(vd::nodal_ice_sat), add(vd::nodal_ice_sat_old), add(vd::nodal_ice_sat_dual);
    add(vd::nodal_ice_sat_dual_old), add(trackwateragemod::agenew), add(trackwateragemod::ageold);
    add(vd::mineplan.advancestate), add(vd::maxwaterdeptholf), add(vd::maxwaterdepthchan);
    s += std::to_string(vd::snow_depth) + "|" + std::to_string(vd::snow_depth_old);
    for (int k = 1; k <= vd::resspilldata.size(); ++k)
        s += "|" + std::to_string(vd::resspilldata(k).storage_init) + "," +
             std::to_string(vd::resspilldata(k).storage_end);
    return s;
}

// Makes every old array equal to its new one, as reading must leave them.
void old_equals_new() {
    vd::hold = vd::hnew;
    if (vd::cold.allocated()) vd::cold = vd::cnew;
    if (vd::cimold.allocated()) vd::cimold = vd::cimnew;
    if (vd::csolid_old.allocated()) vd::csolid_old = vd::csolid;
    if (vd::csolid_dual_old.allocated()) vd::csolid_dual_old = vd::csolid_dual;
    if (vd::reservoir_storage_old.allocated()) vd::reservoir_storage_old = vd::reservoir_storage;
    if (vd::snowdepth_old.allocated()) vd::snowdepth_old = vd::snowdepth;
    if (vd::old_storint_et.allocated()) vd::old_storint_et = vd::storint_et;
    if (vd::canopystateold.allocated()) vd::canopystateold = vd::canopystate;
    if (vd::canopyintervalszold.allocated()) vd::canopyintervalszold = vd::canopyintervalsz;
    if (vd::nodal_ice_sat_old.allocated()) vd::nodal_ice_sat_old = vd::nodal_ice_sat;
    if (vd::nodal_ice_sat_dual_old.allocated()) vd::nodal_ice_sat_dual_old = vd::nodal_ice_sat_dual;
    if (trackwateragemod::ageold.allocated()) trackwateragemod::ageold = trackwateragemod::agenew;
    vd::snow_depth_old = vd::snow_depth;
    for (int k = 1; k <= vd::resspilldata.size(); ++k)
        vd::resspilldata(k).storage_init = vd::resspilldata(k).storage_end;
}

// Zeroes the values of every array of the state, keeping the sizes the model gave.
void clear_state() {
    auto zero = [](auto& a) {
        if (a.size()) std::memset(static_cast<void*>(a.data()), 0, sizeof(*a.data()) * a.size());
    };
    zero(vd::hnew), zero(vd::hold), zero(vd::cnew), zero(vd::cold), zero(vd::cimnew), zero(vd::cimold);
    zero(vd::csolid), zero(vd::csolid_old), zero(vd::csolid_dual), zero(vd::csolid_dual_old);
    for (int i = 1; i <= bc_data::nbc; ++i)
        if (bc_data::bc_type(i) == 37)
            for (int p : {3, 6, 7, 8}) bc_data::bc_parameters(p, i) = 0;
    zero(vd::reservoir_storage), zero(vd::reservoir_storage_old), zero(vd::reservoir_schedule_s);
    zero(vd::snowdepth), zero(vd::snowdepth_old), zero(bc_data::head_falling), zero(bc_data::head_rising);
    zero(vd::fnoreservoir), zero(vd::storint_et), zero(vd::old_storint_et), zero(vd::canopystate);
    zero(vd::canopystateold), zero(vd::canopyintervalsz), zero(vd::canopyintervalszold);
    zero(vd::temperature_pm), zero(vd::nodal_ice_sat), zero(vd::nodal_ice_sat_old);
    zero(vd::nodal_ice_sat_dual), zero(vd::nodal_ice_sat_dual_old), zero(trackwateragemod::agenew);
    zero(trackwateragemod::ageold), zero(vd::mineplan.advancestate), zero(vd::maxwaterdeptholf);
    zero(vd::maxwaterdepthchan);
    vd::snow_depth = vd::snow_depth_old = 0;
    for (int k = 1; k <= vd::resspilldata.size(); ++k) vd::resspilldata(k) = vd::ResSpillData{};
}

// ---- the item list ----

// Every item of the list has its condition, its size, its writer and its reader; an item that
// gives its own size does so through the file; the items of each generation come after those of
// the generations before, each generation after the first adds to the one before it.
TEST(RestartItems, EveryItemHasItsWholeEntry) {
    const auto& items = restartmod::stateitems();
    ASSERT_FALSE(items.empty());
    std::set<std::string_view> names;
    int generation = 0;
    for (const restartmod::StateItem& item : items) {
        SCOPED_TRACE(std::string(item.name));
        EXPECT_TRUE(names.insert(item.name).second) << "name given twice";
        EXPECT_FALSE(item.group.empty());
        EXPECT_EQ(item.generation > 0, !item.without_it.empty())
            << "an item added later says what a run does without it";
        EXPECT_TRUE(item.held && item.write && item.read);
        EXPECT_NE(static_cast<bool>(item.bytes), static_cast<bool>(item.bytes_in_file));
        EXPECT_TRUE(item.generation == generation || item.generation == generation + 1)
            << "generation " << item.generation << " after generation " << generation;
        generation = std::max(generation, item.generation);
    }
}

// Two particles on paths of 3 and 1 points (capacities 5 and 1), the first one's exit and travel
// time set, the tracker past its second trace output.
void particle_model() {
    namespace tp = trace_particle;
    vd::do_trace_particle = true;
    tp::tr.nparticles = 2;
    tp::tr.maxtracecount = 10;
    tp::tr.noutputtimes = 3;
    tp::tr.outputindex = 3;
    tp::allexited = false;
    tp::tr.placed = true;
    tp::ptc.allocate(1, 2);
    const int points[2] = {3, 1}, capacity[2] = {5, 1};
    for (int i = 1; i <= 2; ++i) {
        tp::particle& p = tp::ptc(i);
        p.npoints = points[i - 1];
        p.appendnext = i == 1;
        p.exitbc = 2 * i;
        p.groupid = 10 + i;
        p.traveltime = 1.0 / (3.0 * i);
        p.time.allocate(capacity[i - 1]), p.xyz.allocate(capacity[i - 1], 3);
        p.element.allocate(capacity[i - 1]), p.face.allocate(capacity[i - 1]),
            p.status.allocate(capacity[i - 1]);
        p.time.fill(0.0), p.xyz.fill(0.0), p.element.fill(0), p.face.fill(0), p.status.fill(0);
        for (int k = 1; k <= p.npoints; ++k) {
            p.time(k) = k / 7.0 + i;
            for (int j = 1; j <= 3; ++j) p.xyz(k, j) = 100.0 * i + 10.0 * k + j / 3.0;
            p.element(k) = 20 * i + k, p.face(k) = k % 3, p.status(k) = k == p.npoints ? -1 : 1;
        }
    }
}

// The particle records and the tracker's state as bytes, their meaningful points only.
std::string particle_snapshot() {
    namespace tp = trace_particle;
    std::string s = std::to_string(tp::tr.outputindex) + "," + std::to_string(tp::allexited) + "," +
                    std::to_string(tp::tr.placed) + "|";
    auto raw = [&s](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
    for (int i = 1; i <= tp::ptc.size(); ++i) {
        const tp::particle& p = tp::ptc(i);
        s += std::to_string(p.npoints) + "," + std::to_string(p.appendnext) + "," + std::to_string(p.exitbc) +
             "," + std::to_string(p.groupid) + "," + std::to_string(p.time.size()) + ",";
        raw(&p.traveltime, 8);
        for (int k = 1; k <= p.npoints; ++k) {
            raw(&p.time(k), 8);
            for (int j = 1; j <= 3; ++j) raw(&p.xyz(k, j), 8);
            s += std::to_string(p.element(k)) + "," + std::to_string(p.face(k)) + "," +
                 std::to_string(p.status(k));
        }
        s += "|";
    }
    return s;
}

// Numbers every value of an allocated array from base on, each value distinct.
template <class A>
void number(A& a, double base) {
    for (std::int64_t k = 0; k < a.size(); ++k)
        a.data()[k] = static_cast<std::decay_t<decltype(*a.data())>>(base + k / 8.0);
}

// A model that holds every item of the layouts pairs have been written with. The stored pairs
// data/restart_state_layoutN.dat, one of each generation N, were written from it by the program
// of that generation (layout0 as the program before the tracker's state was kept wrote it: the
// same model without that item), so their bytes are these values: change none of them. A later
// item may be switched on here; the pair of its generation is then written from this model by
// writerestartstate and stored beside the others.
void stored_pair_model() {
    base_model(3);
    vd::transport = vd::dual_porosity = vd::colloid_transport = vd::dual_continuum = vd::massbalc = true;
    fill(vd::cnew, 3, 0.25);
    vd::cold.allocate(1, 3);
    fill(vd::cimnew, 3, 0.75);
    vd::cimold.allocate(1, 3);
    vd::csolid.allocate(1, 3, 1, 1), number(vd::csolid, 3.5), vd::csolid_old.allocate(1, 3, 1, 1);
    vd::csolid_dual.allocate(1, 2, 1, 1), number(vd::csolid_dual, 4.5),
        vd::csolid_dual_old.allocate(1, 2, 1, 1);
    set_bc_types({37, 39, 26, 1});
    vd::existbc_irrigation = vd::existbc_reservoir = vd::existbc_reservoirspillway = true;
    vd::existbc_snowmelt = vd::existbc_rainsnowmelt = vd::existbc_fluxnodal = vd::existbc_fluxnodaloutlet =
        true;
    fill(vd::reservoir_storage, 2, 2.0);
    vd::reservoir_storage_old.allocate(1, 2);
    fill(vd::reservoir_schedule_s, 2, 3.0);
    vd::resspilldata.allocate(1, 1);
    vd::resspilldata(1).storage_end = 11.0;
    vd::snow_depth = 0.3;
    fill(vd::snowdepth, 2, 0.1);
    vd::snowdepth_old.allocate(1, 2);
    bc_data::head_falling.allocate(1, 4), bc_data::head_rising.allocate(1, 4);
    bc_data::head_falling(2) = 1, bc_data::head_rising(3) = 1;
    vd::fnoreservoir.allocate(1, 2, 1, 2), number(vd::fnoreservoir, 1.25);
    vd::evapotranspiration = true;
    vd::canopyevapinterval = 2;
    fill(vd::storint_et, 3, 0.01);
    vd::old_storint_et.allocate(1, 3);
    vd::canopystate.allocate(1, 3), vd::canopystate.fill(0), vd::canopystate(2) = 2;
    vd::canopystateold.allocate(1, 3);
    fill(vd::canopyintervalsz, 3, 60.0);
    vd::canopyintervalszold.allocate(1, 3);
    vd::freezing_thawing = vd::dual_freezing_by_pm_temperature = true;
    vd::no_freezing_dual = false;
    fill(vd::temperature_pm, 3, -1.0);
    fill(vd::nodal_ice_sat, 3, 0.2);
    vd::nodal_ice_sat_old.allocate(1, 3);
    fill(vd::nodal_ice_sat_dual, 2, 0.3);
    vd::nodal_ice_sat_dual_old.allocate(1, 2);
    flow_solution_interpreter_mod::use_hmc = true;
    flow_solution_interpreter_mod::hmc.frac.allocate(3, 2);
    for (int u = 1; u <= 3; ++u)
        for (int l = 1; l <= 2; ++l) flow_solution_interpreter_mod::hmc.frac(u, l) = u + l / 4.0;
    trackwateragemod::trackwaterage = true;
    fill(trackwateragemod::agenew, 3, 100.0);
    trackwateragemod::ageold.allocate(1, 3);
    vd::domineplan = true;
    vd::mineplan.advancestate.allocate(1, 2), vd::mineplan.advancestate.fill(0),
        vd::mineplan.advancestate(2) = 1;
    vd::overland_flow = vd::channelsexist = true;
    fill(vd::maxwaterdeptholf, 2, 0.5);
    fill(vd::maxwaterdepthchan, 2, 0.7);
    fill(vd::massipm, 1, 2.0);
    fill(vd::totalmassin, 1, 3.0);
    particle_model();
}

// The particles of particle_model() as the model file gives them at the start of a continued run:
// their start points again, not yet placed by the first step.
void unplace_particles() {
    namespace tp = trace_particle;
    tp::ptc.allocate(1, 2);
    for (auto& p : tp::ptc)
        p.time.allocate(1), p.xyz.allocate(1, 3), p.element.allocate(1), p.face.allocate(1),
            p.status.allocate(1);
    tp::tr.outputindex = 1;
    tp::allexited = true;
    tp::tr.placed = false;
}

// Extra switch sets for the list: the mixing-cell part (no fractions yet) and a transport balance.
std::vector<StateCase> list_cases() {
    std::vector<StateCase> cases = state_cases();
    cases.push_back({"mixing cells, transport balance",
                     [] {
                         base_model(4);
                         flow_solution_interpreter_mod::use_hmc = true;
                         vd::transport = vd::massbalc = true;
                         fill(vd::cnew, 4, 0.25);
                         vd::cold.allocate(1, 4);
                         fill(vd::massipm, 1, 2.0);
                         fill(vd::totalmassin, 1, 3.0);
                     },
                     -1});
    cases.push_back({"particle tracking",
                     [] {
                         base_model(3);
                         particle_model();
                     },
                     -1});
    cases.push_back({"every item at once, mixing-cell fractions", stored_pair_model, -1});
    return cases;
}

// Each item's reader takes exactly the bytes its writer wrote and its size gives: an item written
// but not read (or read beyond what was written) moves every later item, and is named here. Every
// item of the list must be held, with bytes to read, by one of the cases: an item no case holds
// is named too.
TEST(RestartItems, EachReaderTakesWhatItsWriterWrote) {
    if (!testing::in_fresh_process()) return;          // it needs a process no other test has run in
    std::map<std::string, std::int64_t> most_written;  // by item name, over the cases
    for (const StateCase& c : list_cases()) {
        TempDir dir;
        ChildResult r = run_in_child([&c] {
            c.set();
            std::vector<const restartmod::StateItem*> held;
            for (const restartmod::StateItem& item : restartmod::stateitems())
                if (item.held()) held.push_back(&item);
            auto open = [](int unit, bool write) {
                rt::OpenOptions o;
                o.status = write ? rt::OpenStatus::replace : rt::OpenStatus::old;
                o.action = write ? rt::Action::write : rt::Action::read;
                o.form = rt::Form::unformatted;
                o.access = rt::Access::stream;
                if (rt::open(unit, "items.dat", o) != 0) rt::stop(9);
            };
            const int unit = newfileunitmod::getunit();
            open(unit, true);
            std::vector<std::int64_t> ends;
            for (const restartmod::StateItem* item : held) {
                item->write(unit);
                ends.push_back(rt::tell(unit));
            }
            rt::close(unit);
            std::FILE* f = std::fopen("items.dat", "rb");
            std::int64_t at = 0;
            for (std::size_t k = 0; k < held.size(); ++k) {
                const std::int64_t size = held[k]->bytes ? held[k]->bytes() : held[k]->bytes_in_file(f, at);
                if (size != ends[k] - at)
                    rt::write_line(rt::stderr_unit,
                                   "size of " + std::string(held[k]->name) + " is not what was written");
                at = ends[k];
            }
            std::fclose(f);
            std::ofstream written("written.txt");
            for (std::size_t k = 0; k < held.size(); ++k)
                written << held[k]->name << '\t' << ends[k] - (k ? ends[k - 1] : 0) << '\n';
            written.close();
            open(unit, false);
            int bad = 0;
            for (std::size_t k = 0; k < held.size(); ++k) {
                held[k]->read(unit);
                if (rt::tell(unit) != ends[k]) {
                    rt::write_line(rt::stderr_unit, "reader of " + std::string(held[k]->name) +
                                                        " ends at byte " + std::to_string(rt::tell(unit)) +
                                                        ", its writer at " + std::to_string(ends[k]));
                    ++bad;
                }
            }
            rt::close(unit);
            if (bad) rt::stop(3);
        });
        EXPECT_TRUE(r.exited && r.status == 0 && r.err.empty()) << c.name << ": status " << r.status << "\n"
                                                                << r.err;
        std::istringstream written(dir.read("written.txt"));
        std::string name;
        std::int64_t n = 0;
        while (std::getline(written, name, '\t') && written >> n && written.ignore())
            most_written[name] = std::max(most_written[name], n);
    }
    for (const restartmod::StateItem& item : restartmod::stateitems())
        EXPECT_GT(most_written[std::string(item.name)], 0)
            << "no case of list_cases() holds the item \"" << item.name << "\" with bytes to read";
}

TEST(RestartState, EverySwitchSetReadsBackBitForBit) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    for (const StateCase& c : state_cases()) {
        TempDir dir;
        ChildResult r = run_in_child([&c] {
            c.set();
            int unit = 0;
            restartmod::writerestartstate(unit);
            old_equals_new();
            const std::string before = snapshot();
            if (c.bytes >= 0 && size_of("restart_state.dat") != c.bytes + 16) rt::stop(3);
            if (restartmod::expectedrestartstatebytes() != size_of("restart_state.dat")) rt::stop(4);
            clear_state();
            restartmod::readrestartstate(2);
            if (snapshot() != before) rt::stop(5);
        });
        EXPECT_TRUE(r.exited && r.status == 0) << c.name << ": status " << r.status << "\n" << r.err;
    }
}

TEST(RestartState, IrrigationParametersAreStoredInConditionOrder) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        base_model(1);
        set_bc_types({1, 1, 37, 1, 1, 1, 37});
        vd::existbc_irrigation = true;
        int unit = 0;
        restartmod::writerestartstate(unit);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    std::string s = dir.read("restart_state.dat");
    ASSERT_EQ(s.size(), 4u + 8u + 64u + 16u);
    double v[8];
    std::memcpy(v, s.data() + 12, sizeof v);
    const double expected[8] = {303, 306, 307, 308, 703, 706, 707, 708};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v[k], expected[k]) << k;
}

TEST(RestartState, OutputLineBufferLengthRules) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    struct Case {
        int stored;
        int held;  // 0: none yet
        std::size_t after;
    };
    for (Case c : {Case{6000, 0, 6000}, Case{100, 4096, 4096}, Case{6000, 4096, 6000}}) {
        TempDir dir;
        ChildResult r = run_in_child([c] {
            base_model(2);
            vd::output_line.assign(static_cast<std::size_t>(c.stored), ' ');
            int unit = 0;
            restartmod::writerestartstate(unit);
            vd::output_line.assign(static_cast<std::size_t>(c.held), ' ');
            restartmod::readrestartstate(2);
            if (vd::output_line.size() != c.after) rt::stop(3);
        });
        EXPECT_TRUE(r.exited && r.status == 0) << c.stored << " on " << c.held << ": " << r.status << r.err;
    }
}

// The tracker's state reads back whole: every particle's path (its points, not its spare
// capacity's contents), exit, travel time and capacity, and the tracker's output index and flags.
TEST(RestartState, ParticlePathsReadBackBitForBit) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        base_model(3);
        particle_model();
        int unit = 0;
        restartmod::writerestartstate(unit);
        const std::string before = particle_snapshot();
        unplace_particles();
        restartmod::readrestartstate(2);
        if (particle_snapshot() != before) rt::stop(3);
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.status << r.err;
}

// A pair written before the tracker's state was kept (the file ends where it would begin) is read
// without it: the other items are taken, the particles are left for the first step to place, and a
// warning names the file and what it lacks. A tracker's state of another particle count, or with a
// path longer than the limit, is refused naming the file and the value.
TEST(RestartState, ParticleStateMissingOrOfAnotherModel) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    namespace tp = trace_particle;
    struct Case {
        const char* name;
        std::function<void()> change;  // between the write and the read
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"written before particles were kept",
         [] {
             // The state file of the same model from a program without the tracker's item.
             std::filesystem::resize_file("restart_state.dat", 4 + 24);
             std::FILE* f = std::fopen("restart_state.dat", "ab");
             const std::int32_t index = 0, step = 0;
             const double time = 0.0;
             std::fwrite(&index, 4, 1, f), std::fwrite(&step, 4, 1, f), std::fwrite(&time, 8, 1, f);
             std::fclose(f);
         },
         0,
         "Restart state file restart_state.dat holds no particle-tracking state (it was written before the "
         "file "
         "kept it): the particles start again from their start points."},
        {"another particle count", [] { tp::tr.nparticles = 3; }, 1,
         "Restart state file restart_state.dat holds the paths of 2 particles; this model releases 3."},
        {"a path past the limit", [] { tp::tr.maxtracecount = 2; }, 1,
         "Restart state file restart_state.dat: particle 1 has 3 path points, outside 1 to 2."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ChildResult r = run_in_child([&c] {
            base_model(3);
            particle_model();
            int unit = 0;
            restartmod::writerestartstate(unit);
            c.change();
            tp::tr.placed = false;
            tp::tr.outputindex = 1;
            vd::hnew.fill(-1.0);
            restartmod::readrestartstate(2);
            // Read without the tracker's state: the heads taken, the particles left as they were.
            if (vd::hnew(1) != 10.0 + 1 / 7.0 || vd::hold(3) != 10.0 + 3 / 7.0) rt::stop(3);
            if (tp::tr.placed || tp::tr.outputindex != 1 || tp::ptc(1).npoints != 3) rt::stop(4);
        });
        ASSERT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_TRUE(contains(r.out + r.err, c.message)) << c.name << "\n" << r.out << r.err;
    }
}

// The stored pairs of each generation of the layout, read into the model they were written from:
// every item a pair holds takes its values back, and each item the model holds of a later
// generation than the pair's is named in a warning and left as the model gave it.
TEST(RestartState, StoredPairsOfEachGenerationReadBack) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    int newest = 0;
    for (const restartmod::StateItem& item : restartmod::stateitems())
        newest = std::max(newest, item.generation);
    for (int generation = 0; generation <= newest; ++generation) {
        TempDir dir;
        const std::string stored = "restart_state_layout" + std::to_string(generation) + ".dat";
        const std::string path = std::string(TNW_TEST_DATA_DIR) + "/" + stored;
        ASSERT_TRUE(std::filesystem::exists(path))
            << "no stored pair of generation " << generation << ": " << path;
        std::filesystem::copy_file(path, "restart_state.dat");
        ChildResult r = run_in_child([generation] {
            namespace fi = flow_solution_interpreter_mod;
            stored_pair_model();
            old_equals_new();
            // The items of the list outside snapshot(): the line length, the mixing-cell fractions
            // (read into the matrix kept for the restart) and the transport balance's state (held).
            auto others = [](const rt::Array2<double>& fractions,
                             const std::vector<const rt::Array<double>*>& balance) {
                std::string s = std::to_string(vd::output_line.size()) + "|";
                for (int u = 1; u <= 3; ++u)
                    for (int l = 1; l <= 2; ++l) s += std::to_string(fractions(u, l)) + ",";
                for (const rt::Array<double>* a : balance)
                    for (double v : *a) s += std::to_string(v) + ",";
                return s;
            };
            rt::Array2<double> fractions;
            fractions.allocate(1, 3, 1, 2);
            for (int u = 1; u <= 3; ++u)
                for (int l = 1; l <= 2; ++l) fractions(u, l) = fi::hmc.frac(u, l);
            const std::vector<rt::Array<double>*> state = transportbalancestate();
            const std::vector<const rt::Array<double>*> balance(state.begin(), state.end());
            const std::string before = snapshot() + others(fractions, balance);
            const std::string placed = particle_snapshot();
            std::ofstream lacking("lacking.txt");
            for (const restartmod::StateItem& item : restartmod::stateitems())
                if (item.held() && item.generation > generation) lacking << item.name << '\n';
            lacking.close();
            clear_state();
            vd::output_line.clear();
            unplace_particles();
            const std::string unplaced = particle_snapshot();
            restartmod::readrestartstate(2);
            std::vector<const rt::Array<double>*> held;
            for (const rt::Array<double>& a : transportbalanceheld) held.push_back(&a);
            if (snapshot() + others(fi::hmc.frac_restart, held) != before) rt::stop(3);
            // The tracker's state came with the second generation.
            if (particle_snapshot() != (generation >= 1 ? placed : unplaced)) rt::stop(4);
        });
        ASSERT_TRUE(r.exited) << stored;
        EXPECT_EQ(r.status, 0) << stored << "\n" << r.err;
        std::istringstream lacking(dir.read("lacking.txt"));
        std::size_t warnings = 0;
        for (std::string name; std::getline(lacking, name); ++warnings)
            EXPECT_TRUE(
                contains(r.out + r.err, "restart_state.dat holds no " + name + " (it was written before"))
                << stored << ": " << name << "\n"
                << r.out << r.err;
        std::size_t told = 0;
        for (std::size_t at = 0; (at = (r.out + r.err).find(" holds no ", at)) != std::string::npos; ++at)
            ++told;
        EXPECT_EQ(told, warnings) << stored << "\n" << r.out << r.err;
    }
}

TEST(RestartState, AFileNotOfThisModelIsRefusedBeforeUse) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    struct Case {
        const char* name;
        int change;  // bytes added to (or taken from) the written file; 0 with no file
        bool remove;
        const char* message;
    };
    const Case cases[] = {
        {"short", -8, false, "expected 60 bytes, found 52 bytes"},
        {"long", 8, false, "expected 60 bytes, found 68 bytes"},
        {"none", 0, true, "Restart state file restart_state.dat not found: expected 60 bytes"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ChildResult r = run_in_child([&c] {
            base_model(5);
            int unit = 0;
            restartmod::writerestartstate(unit);
            if (c.remove) {
                std::filesystem::remove("restart_state.dat");
            } else {
                auto n = std::filesystem::file_size("restart_state.dat");
                std::filesystem::resize_file("restart_state.dat", n + c.change);
            }
            vd::hnew.fill(-1.0);
            restartmod::readrestartstate(2);
        });
        ASSERT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(contains(r.err, "INPUT ERROR")) << c.name << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
        if (c.remove) {
            EXPECT_FALSE(std::filesystem::exists("restart_state.dat")) << c.name;
        }
    }
}

}  // namespace
}  // namespace tnw
