// The density loop driven by scripted flow and transport steps: its rows, convergence, forced and
// failed ends and the time-step record; the step multiplier of a density step; the factor tables
// of the march, its two files and its rules at the start and the end of a step.
#include "velmora/control/density_coupling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;

// Per iteration: the head and concentration changes the steps make, and a failing flow step.
struct Script {
    // Entry i is the change made by call i. dh needs an entry for each flow step that succeeds,
    // since scripted_flow indexes it unchecked; dc may be shorter than the number of transport
    // calls.
    std::vector<double> dh, dc;
    // Counted from 1, so 0 means that no flow step fails.
    int flow_fails_at = 0;
    int flows = 0, transports = 0, balances = 0;
    std::vector<double> c_seen;  // first species at unknown 1 when the flow step starts
    std::vector<double> h_seen;  // head at unknown 2 when the flow step starts
};
// Global because the step hooks are plain function pointers and cannot carry state of their own;
// SetUp resets it before each test or table case.
Script script;

// Sets the new head relative to head_dens, the head the loop kept from before the iteration, so
// the change the loop measures is exactly the scripted one.
void scripted_flow() {
    const int it = script.flows++;
    script.c_seen.push_back(vd::cnew(1));
    script.h_seen.push_back(vd::hnew(2));
    // The counter has already been incremented, so it is the 1-based number of this call. A
    // failing call returns before it touches the head or siter_f, and needs no entry in dh.
    if (script.flows == script.flow_fails_at) {
        vd::solution_failed = true;
        return;
    }
    vd::hnew(2) = vd::head_dens(2) + script.dh[static_cast<std::size_t>(it)];
    vd::siter_f = 7;
}
void scripted_transport() {
    const std::size_t it = static_cast<std::size_t>(script.transports++);
    // Transport is called once more after a converged loop, for the species left out of the
    // iterations. That call finds no entry in dc and leaves the concentration as it was.
    if (it < script.dc.size()) vd::cnew(1) = vd::conc_dens(1) + script.dc[it];
    vd::siter_t = 3;
}
void scripted_balance() {
    ++script.balances;
}

// The steps the loop runs in a real run, put back after each test.
void (*const real_flow_step)() = density_flow_step;
void (*const real_transport_step)() = density_transport_step;
void (*const real_flow_balance)() = density_flow_balance;

// Puts the scripted steps in place of the real ones and sets up a two-unknown model in a temporary
// directory. Heads change at unknown 2 and concentrations at unknown 1, so a row that mixed up the
// two "at" columns would show.
class DensityLoop : public ::testing::Test {
  protected:
    TempDir dir;
    void TearDown() override {
        density_flow_step = real_flow_step;
        density_transport_step = real_transport_step;
        density_flow_balance = real_flow_balance;
    }
    // Also called by restart between table cases, so whatever a run or a case changes has to be
    // set again here or by the case itself.
    void SetUp() override {
        using namespace vr_data;
        density_flow_step = scripted_flow;
        density_transport_step = scripted_transport;
        density_flow_balance = scripted_balance;
        script = Script{};
        nunk = 2;
        nspeciesmob = 1;
        // hold equals hnew, so relaxing the heads has no effect unless a test changes one of them.
        hnew = {10.0, 10.0}, hold = {10.0, 10.0}, head_dens = {0.0, 0.0};
        cnew = {0.4, 0.0}, cold = {0.2, 0.0}, conc_dens = {0.0, 0.0};
        affects_fluid_props = {1};
        irelconc = 1;
        const_visc = true;
        // The scripted changes are chosen around these limits: 0.5 and 0.02 lie above them, 0.001
        // and 0.0001 below.
        toldens_head = 0.01, toldens_conc = 0.001;
        paccel = 1.0;
        maxitdens = 5;
        lockedtds = false, lockedtdsdosolve = true;
        check_relative_head_change_picard = check_relative_conc_change_picard = false;
        first_iteration = true;
        timesteps2file = true;
        // These two values, followed by the convergence flag, make up the expected record in the
        // time-step file.
        cur_time = 3.0, delta = 0.5;
        // Starts at 1 so that the halving to 0.5 after a failed loop can be told from an untouched
        // multiplier.
        dtfac = 1.0;
        newfileunitmod::getunit(ilst);
        ASSERT_EQ(rt::open(ilst, "listing"), 0);
        newfileunitmod::getunit(idtime);
        ASSERT_EQ(rt::open(idtime, "o.dt"), 0);
    }
    // A fresh start for the next case of a table: new listing and time-step files.
    void restart() {
        // The units go back before SetUp asks for new ones, and the old files are removed so that
        // the exact comparisons see the output of one case.
        newfileunitmod::freeunit(vd::ilst);
        newfileunitmod::freeunit(vd::idtime);
        std::filesystem::remove(dir.path() / "listing");
        std::filesystem::remove(dir.path() / "o.dt");
        SetUp();
    }
    // Runs the loop in a child; returns its screen output, the listing and the time-step file.
    std::string run(std::string& listing, std::string& steps) {
        // The child works on its own copy of memory: its screen output can be captured, but its
        // flags, counters and script state are lost to this process.
        auto r = run_in_child([] { driver_density(); });
        // Holds for failing loops too: driver_density reports a failure through solution_failed
        // and returns, it does not end the process.
        EXPECT_EQ(r.status, 0) << r.err;
        // Both files have to be read before the second run below, which goes through the same
        // units and would add its own rows and record.
        listing = dir.read("listing");
        steps = dir.read("o.dt");
        // Counters such as script.flows therefore reflect one run, not two.
        driver_density();  // again in this process, for the state
        return r.out;
    }
};

const char* kHeader = " N.Pic.      Max.dh        at          Max.dc        at      #solver (h, c)";

// Iteration 1 changes the head by 0.5 and the concentration by 0.02, both above tolerance.
// Iteration 2 gives 0.001 < 0.01 and 0.0001 < 0.001, which ends the loop. The 7 and 3 closing each
// row are the siter_f and siter_t set by the scripted steps.
TEST_F(DensityLoop, ConvergesAtTheSecondIterationWithItsRows) {
    script.dh = {0.5, 0.001}, script.dc = {0.02, 0.0001};
    std::string listing, steps;
    const std::string out = run(listing, steps);
    const std::string rows = std::string(kHeader) + "\n" +
                             "    1     0.50000             2     0.20000E-01         1      7   3\n" +
                             "    2     0.10000E-02         2     0.10000E-03         1      7   3\n" +
                             "          Convergence\n" + "           dh( 0.10000E-02) <  0.10000E-01\n" +
                             "           dc( 0.10000E-03) <  0.10000E-02\n";
    EXPECT_EQ(out, "\n Picard loop (density-dependent flow)\n" + rows) << out;
    // The listing gets the same rows as the screen but not the title line.
    EXPECT_EQ(listing, "\n" + rows);
    EXPECT_EQ(steps, rt::list_text(3.0, 0.5, true) + "\n");
    EXPECT_TRUE(vd::density_converged);
    EXPECT_FALSE(vd::solution_failed);
    EXPECT_EQ(vd::npicard, 2);
    EXPECT_EQ(script.transports, 3);  // two iterations and the species left out of them
    EXPECT_EQ(script.balances, 1);
    EXPECT_FALSE(vd::first_iteration);
}

// Covers three kinds of end. Converged, also when forced: record with true, multiplier untouched.
// Iterations used up: record with false, multiplier halved. Failed flow solve: multiplier halved
// but no record. The first case expects two flow steps although its changes are 0, because
// convergence is not accepted at iteration 1. A limit of 1 forces convergence, while limits of 0
// and 3 end in failure.
TEST_F(DensityLoop, EndsOfTheLoop) {
    struct Case {
        const char* what;
        int maxitdens;
        double paccel;
        bool locked;
        std::vector<double> dh, dc;
        int flow_fails_at;
        bool converged, failed;
        double dtfac;
        const char* line;    // last line of the screen output
        const char* record;  // time-step file, "" for none
        int flows;
    };
    // Named strings because the table keeps their c_str() pointers; they must outlive the cases.
    const std::string yes = rt::list_text(3.0, 0.5, true) + "\n", no = rt::list_text(3.0, 0.5, false) + "\n";
    const Case cases[] = {
        {"a first iteration below both tolerances",
         5,
         1.0,
         false,
         {0.0, 0.0},
         {0.0, 0.0},
         0,
         true,
         false,
         1.0,
         "           dc(  0.0000    ) <  0.10000E-02",
         yes.c_str(),
         2},
        {"one iteration allowed",
         1,
         1.0,
         false,
         {0.5},
         {0.2},
         0,
         true,
         false,
         1.0,
         " forced convergence with explicit Picard coupling",
         yes.c_str(),
         1},
        {"locked total dissolved solids",
         5,
         1.0,
         true,
         {0.5},
         {0.2},
         0,
         true,
         false,
         1.0,
         " forced convergence with locked in TDS",
         yes.c_str(),
         1},
        {"relaxation below 1e-6",
         5,
         0.9e-6,
         false,
         {0.5},
         {0.2},
         0,
         true,
         false,
         1.0,
         " forced convergence with explicit Picard coupling",
         yes.c_str(),
         1},
        {"no iteration allowed",
         0,
         1.0,
         false,
         {},
         {},
         0,
         false,
         true,
         0.5,
         "  Picard loop failed to converge",
         no.c_str(),
         0},
        {"never settling",
         3,
         1.0,
         false,
         {0.5, 0.5, 0.5},
         {0.2, 0.2, 0.2},
         0,
         false,
         true,
         0.5,
         "  Picard loop failed to converge",
         no.c_str(),
         3},
        {"a failed flow solve", 5, 1.0, false, {0.5}, {0.2}, 1, false, true, 0.5, "", "", 1},
    };
    for (const Case& c : cases) {
        restart();
        vd::maxitdens = c.maxitdens;
        vd::paccel = c.paccel;
        vd::lockedtds = c.locked;
        // The two flags are set opposite to each other, as in SetUp.
        vd::lockedtdsdosolve = !c.locked;
        script.dh = c.dh, script.dc = c.dc, script.flow_fails_at = c.flow_fails_at;
        std::string listing, steps;
        const std::string out = run(listing, steps);
        // Starting the search at size - 2 skips the final newline. For "a\nb\n" it finds the
        // newline at index 1, and the substring from 2 is "b\n".
        const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
        // A failed flow solve ends the loop before a row is printed, so the title is then the last
        // line and the case's own line is not used.
        EXPECT_EQ(last,
                  std::string(c.flow_fails_at ? " Picard loop (density-dependent flow)" : c.line) + "\n")
            << c.what << "\n"
            << out;
        EXPECT_EQ(steps, c.record) << c.what;
        EXPECT_EQ(vd::density_converged, c.converged) << c.what;
        EXPECT_EQ(vd::solution_failed, c.failed) << c.what;
        EXPECT_EQ(vd::dtfac, c.dtfac) << c.what;
        EXPECT_EQ(script.flows, c.flows) << c.what;
        if (c.locked) {
            // The locked run itself lowers the limit from 5 to 1, and the change outlasts the
            // call; each case therefore sets maxitdens again.
            EXPECT_EQ(vd::maxitdens, 1);
        }
    }
}

// Shows that relaxation blends the latest solver result with the value at the old time level, not
// with the previous blend.
TEST_F(DensityLoop, RelaxesTheFirstSpeciesAndTheHeads) {
    vd::paccel = 0.25;
    // The scripted changes never fall below the tolerances, so the limit ends the loop after
    // exactly two flow steps.
    vd::maxitdens = 2;
    script.dh = {0.5, 0.5}, script.dc = {0.2, 0.2};
    // Moves the old head away from hnew; with both at 10 the blend would be 10 whatever the
    // weight.
    vd::hold(2) = 8.0;
    driver_density();
    // Iteration 1: 0.25 * 0.4 + 0.75 * 0.2; iteration 2 from the transport result 0.4 + 0.2.
    ASSERT_EQ(script.c_seen.size(), 2u);
    // 0.10 + 0.15 = 0.25.
    EXPECT_DOUBLE_EQ(script.c_seen[0], 0.25);
    // 0.15 + 0.15 = 0.30. The 0.6 is 0.4 + 0.2, so conc_dens held the unrelaxed 0.4 and not the
    // blended 0.25.
    EXPECT_DOUBLE_EQ(script.c_seen[1], 0.25 * 0.6 + 0.75 * 0.2);
    // Heads alike towards hold: 0.25 * 10 + 0.75 * 8, then from the flow result 10 + 0.5.
    ASSERT_EQ(script.h_seen.size(), 2u);
    // 2.5 + 6.0 = 8.5.
    EXPECT_DOUBLE_EQ(script.h_seen[0], 0.25 * 10.0 + 0.75 * 8.0);
    // 2.625 + 6.0 = 8.625. The flow result is 10.5 and not 9.0, so head_dens was taken before the
    // blend to 8.5.
    EXPECT_DOUBLE_EQ(script.h_seen[1], 0.25 * 10.5 + 0.75 * 8.0);
}

// With the other controls switched off, the Picard count alone decides the step multiplier.
TEST(CheckDensitySolution, PicardCountRowAndTheSmallMultiplier) {
    using namespace vr_data;
    tcontrol = true;
    solution_failed = false;
    control_head = control_depth = control_sat = control_nr = control_conc = false;
    control_mass_change = control_mass_error = false;
    control_por = control_ap = repeat_timestep_por = repeat_timestep_ap = false;
    isilica = 0;
    nspeciesmob = 0;
    control_npicard = true;
    npicard = 4, npicard_allowed = 2;
    dtfac_min = 0.1;
    // The child run is for the printed text; the same call is then repeated here because the
    // child's dtfac does not come back.
    auto r = run_in_child([] { check_density_solution(); });
    EXPECT_NE(r.out.find("\n DDF Iteration  "), std::string::npos) << r.out;
    check_density_solution();
    // The allowed count over the actual one: 2 / 4 = 0.5, above dtfac_min, so the step stands.
    EXPECT_EQ(dtfac, 0.5);
    EXPECT_FALSE(solution_failed);
    // 2 / 40 = 0.05 is below dtfac_min, so the multiplier is held at 0.1 and the solution is
    // marked as failed.
    npicard = 40;
    delta = 3.0, deltamax = 2.0;
    r = run_in_child([] { check_density_solution(); });
    EXPECT_NE(r.out.find(" !!! REDUCED time step because of small multiplier"), std::string::npos) << r.out;
    check_density_solution();
    EXPECT_EQ(dtfac, 0.1);
    // Ends at deltamax although delta was 3.
    EXPECT_EQ(big_delta, 2.0);
    EXPECT_TRUE(solution_failed);
}

// Three tables, each a pair count followed by lines of iteration count and factor. The single
// values 0.5 and 0.7 between them come back as pd and pr.
const char* kFactors =
    "3\n1 2.0\n3 4.0\n5 5.0\n"
    "0.5\n"
    "1\n2 1.5\n"
    "0.7\n"
    "2\n2.0 1.0\n4.0 3.0\n";

TEST(MultiplicationFactors, TablesBelowAboveOnAndBetweenTheirPoints) {
    TempDir dir;
    dir.write("multiplication_factor.dat", kFactors);
    struct Case {
        int npicard;
        double mf, mf2, mf3;
    };
    // Outside a table the end factor is held, between two points it is linear. For 2 iterations
    // the first table gives 2 + (2 - 1) / (3 - 1) * (4 - 2) = 3; for 3 iterations the third gives
    // 1 + (3 - 2) / (4 - 2) * (3 - 1) = 2.
    const Case cases[] = {
        {0, 2.0, 1.5, 1.0},  // below every first x
        {9, 5.0, 1.5, 3.0},  // above every last x
        {3, 4.0, 1.5, 2.0},  // on an x of the first table; between in the third
        {2, 3.0, 1.5, 1.0},  // between in the first; on the one pair; on the first x of the third
    };
    for (const Case& c : cases) {
        double mf = 0, mf2 = 0, mf3 = 0, pd = 0, pr = 0;
        estimate_multiplication_factor(c.npicard, mf, mf2, mf3, pd, pr);
        EXPECT_DOUBLE_EQ(mf, c.mf) << c.npicard;
        EXPECT_DOUBLE_EQ(mf2, c.mf2) << c.npicard;
        EXPECT_DOUBLE_EQ(mf3, c.mf3) << c.npicard;
        // These two do not depend on the iteration count.
        EXPECT_EQ(pd, 0.5);
        EXPECT_EQ(pr, 0.7);
    }
}

// Twelve values, one to a line, read by position. Lines starting with # are skipped but still
// count in the line numbers of error messages.
const char* kMarch =
    "# gamdens, delta, paccel at the end\n1.0\n100.0\n0.9\n"
    "# tolerances\n1e-6\n1e-7\n"
    "# factors\n1.5\n2.0\n1.1\n"
    "# unconverged\n0.5\n0.8\n"
    "# increments\n0.1\n0.3\n";

TEST(DensityMarch, FilesAreReadAndTheirErrorsNameFileAndItem) {
    {
        // The inner scope ends this directory before the cases below create theirs.
        TempDir dir;
        dir.write("denmarch.in", kMarch);
        read_denmarch();
        using namespace vr_data;
        EXPECT_EQ(ssd_max_gamdens, 1.0);
        EXPECT_EQ(ssd_max_delta, 100.0);
        EXPECT_EQ(ssd_max_paccel, 0.9);
        EXPECT_EQ(ssd_dhdt_tolerance, 1e-6);
        EXPECT_EQ(ssd_dcdt_tolerance, 1e-7);
        EXPECT_EQ(ssd_mf, 1.5);
        EXPECT_EQ(ssd_mf2, 2.0);
        EXPECT_EQ(ssd_mf3, 1.1);
        EXPECT_EQ(ssd_p_delta, 0.5);
        EXPECT_EQ(ssd_p_relax, 0.8);
        EXPECT_EQ(ssd_delta_gamdens, 0.1);
        EXPECT_EQ(ssd_max_delta_gamdens, 0.3);
    }
    struct Case {
        const char* what;
        const char* file;
        const char* text;  // nullptr: no file
        void (*call)();
        const char* message;
    };
    // Static so that the lambdas can use it without a capture; one with a capture would not
    // convert to the plain function pointer in Case.
    static double sink[5];
    const Case cases[] = {
        {"no march file", "denmarch.in", nullptr, [] { read_denmarch(); },
         "Failed to open file: denmarch.in"},
        {"march file short of a value", "denmarch.in", "# c\n1.0\n100.0\n0.9\n# t\n1e-6\n",
         [] { read_denmarch(); }, "Error reading file: denmarch.in, line 7: ssd_dcdt_tolerance"},
        {"no factor file", "multiplication_factor.dat", nullptr,
         [] { estimate_multiplication_factor(1, sink[0], sink[1], sink[2], sink[3], sink[4]); },
         "Failed to open file: multiplication_factor.dat"},
        {"factor file short of a pair", "multiplication_factor.dat", "3\n1 2.0\n3 4.0\n",
         [] { estimate_multiplication_factor(1, sink[0], sink[1], sink[2], sink[3], sink[4]); },
         "Error reading file: multiplication_factor.dat, table 1: pair 3"},
        {"x not increasing", "multiplication_factor.dat", "2\n3 2.0\n3 4.0\n0.5\n1\n1 1\n0.5\n1\n1 1\n",
         [] { estimate_multiplication_factor(1, sink[0], sink[1], sink[2], sink[3], sink[4]); },
         "Error reading file: multiplication_factor.dat, table 1: the iteration counts must increase, pair "
         "2"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.text) dir.write(c.file, c.text);
        // A reading error ends the process with status 1, so each case needs a child.
        auto r = run_in_child(c.call);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
}

// Each value of the march file in turn replaced: a tolerance, step, factor or increment of 0 or
// less, or a value that is not a number, leaves the march without an end and is refused; the
// largest coupling may be 0.
TEST(DensityMarch, EveryMarchValueOutOfItsRangeIsRefusedNamingLineItemAndValue) {
    // Must stay in the order of the values in kMarch, since the loop below pairs them by position.
    const char* items[] = {
        "ssd_max_gamdens",    "ssd_max_delta", "ssd_max_paccel",    "ssd_dhdt_tolerance",
        "ssd_dcdt_tolerance", "ssd_mf",        "ssd_mf2",           "ssd_mf3",
        "ssd_p_delta",        "ssd_p_relax",   "ssd_delta_gamdens", "ssd_max_delta_gamdens"};
    std::vector<std::string> lines;
    std::istringstream in(kMarch);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    int item = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k][0] == '#') continue;
        const std::string name = items[item++];
        const bool zero_ok = name == "ssd_max_gamdens";
        // nan is tried separately because every ordered comparison with it is false: a check that
        // only asked for "0 or less" would let it pass.
        for (const char* bad : {zero_ok ? "-1" : "0", "nan"}) {
            std::vector<std::string> damaged = lines;
            damaged[k] = bad;
            std::string text;
            for (const std::string& l : damaged) text += l + "\n";
            TempDir dir;
            dir.write("denmarch.in", text);
            auto r = run_in_child([] { read_denmarch(); });
            // Stops before the stated range, whose wording depends on whether 0 is allowed.
            const std::string message = "Input error in file denmarch.in, line " + std::to_string(k + 1) +
                                        ": " + name + " is " + bad + "; it must be a number ";
            EXPECT_EQ(r.status, 1) << name << " " << bad;
            EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
        }
    }
    TempDir dir;
    std::string text = kMarch;
    // The first "1.0\n" in the text is the ssd_max_gamdens line; the four characters replaced
    // include its newline.
    text.replace(text.find("1.0\n"), 4, "0\n");
    dir.write("denmarch.in", text);
    read_denmarch();
    EXPECT_EQ(vr_data::ssd_max_gamdens, 0.0);

    struct Case {
        const char* what;
        const char* text;
        const char* message;
    };
    // Errors within a table name the table and the pair; the single value between tables is named
    // by its item alone.
    const Case factors[] = {
        {"negative factor", "1\n1 2.0\n0.5\n1\n1 -1.5\n0.7\n1\n1 1.0\n",
         "Input error in file multiplication_factor.dat, table 2: pair 1, the factor is -1.5; it must be a "
         "number greater than 0."},
        {"negative iteration count", "1\n-1 2.0\n0.5\n1\n1 1.5\n0.7\n1\n1 1.0\n",
         "multiplication_factor.dat, table 1: pair 1, the Picard iteration count is -1; it must be a number "
         "of "
         "0 or more."},
        {"relaxation factor 0", "1\n1 2.0\n0.5\n1\n1 1.5\n0\n1\n1 1.0\n",
         "Input error in file multiplication_factor.dat: ssd_p_relax is 0; it must be a number greater than "
         "0."},
    };
    for (const Case& c : factors) {
        TempDir d;
        d.write("multiplication_factor.dat", c.text);
        auto r = run_in_child([] {
            double v[5];
            estimate_multiplication_factor(1, v[0], v[1], v[2], v[3], v[4]);
        });
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
}

// begin_step enlarges or cuts the march values depending on density_converged; end_step rereads
// the factors and decides whether the march is finished.
TEST(DensityMarch, RulesAtTheStartAndTheEndOfAStep) {
    using namespace vr_data;
    struct Start {
        bool converged;
        double gamdens, delta, paccel, increment;
    };
    // From gamdens 0.5, delta 10, paccel 0.5, increment 0.2; factors 1.5, 2, 1.1; ceilings 0.8,
    // 15 (deltamax), 0.52 and an increment ceiling of 0.25; unconverged factors 0.5 and 0.8.
    const Start starts[] = {
        {true, 0.75, 15.0, 0.52, 0.25},
        {false, 0.5, 5.0, 0.4, 0.2},
    };
    for (const Start& s : starts) {
        density_converged = s.converged;
        // Set for each case because denmarch_begin_step changes these four in place.
        gamdens = 0.5, delta = 10.0, paccel = 0.5, ssd_delta_gamdens = 0.2;
        ssd_mf = 1.5, ssd_mf2 = 2.0, ssd_mf3 = 1.1, ssd_p_delta = 0.5, ssd_p_relax = 0.8;
        ssd_max_gamdens = 0.8, deltamax = 15.0, ssd_max_paccel = 0.52, ssd_max_delta_gamdens = 0.25;
        denmarch_begin_step();
        EXPECT_DOUBLE_EQ(gamdens, s.gamdens) << s.converged;
        EXPECT_DOUBLE_EQ(delta, s.delta) << s.converged;
        EXPECT_DOUBLE_EQ(paccel, s.paccel) << s.converged;
        EXPECT_DOUBLE_EQ(ssd_delta_gamdens, s.increment) << s.converged;
    }

    struct End {
        const char* what;
        bool converged;
        double gamdens, dh;
        bool finished;
    };
    // Finishing takes convergence, gamdens at its end value and rates below tolerance together.
    // With delta 100, a head change of 1e-9 is a rate of 1e-11, while 1e-3 gives 1e-5, above the
    // 1e-6 allowed.
    const End ends[] = {
        {"steady at the end values", true, 1.0, 1e-9, true},
        {"gamdens still rising", true, 0.9, 1e-9, false},
        {"heads still changing", true, 1.0, 1e-3, false},
        {"not converged", false, 1.0, 1e-9, false},
    };
    TempDir dir;
    // Needed by all four cases: the end of a step reads the factor file again even when the step
    // did not converge.
    dir.write("multiplication_factor.dat", kFactors);
    for (const End& e : ends) {
        density_converged = e.converged;
        gamdens = e.gamdens, delta = 100.0, paccel = 0.9;
        ssd_max_gamdens = 1.0, ssd_max_delta = 100.0, ssd_max_paccel = 0.9;
        ssd_dhdt_tolerance = 1e-6, ssd_dcdt_tolerance = 1e-6;
        dh_max = e.dh;
        dc_max = {1e-8};
        // Cleared for each case so that the finish of the first does not carry over.
        solve_finished = false;
        debug_do_output = true;  // an output already due: no extra bookkeeping
        npicard = 3;
        denmarch_end_step();
        EXPECT_EQ(solve_finished, e.finished) << e.what;
        EXPECT_DOUBLE_EQ(ssd_mf, 4.0) << e.what;  // refreshed from this step's 3 iterations
        EXPECT_DOUBLE_EQ(ssd_mf3, 2.0) << e.what;
        if (e.converged) {
            // The rate is the largest head change divided by the step length; it is checked for
            // converged steps only.
            EXPECT_DOUBLE_EQ(ssd_dhdt, e.dh / 100.0) << e.what;
        }
    }
}

}  // namespace
}  // namespace tnw
