/*
 * Checks the reader of debug.control, the template it writes when that file does not exist, and
 * the debug printing. Each test has a temporary directory that also serves as the working
 * directory, since the files are opened by bare name. Settings pass through the globals of
 * vr_data, so the model builders set what a test depends on before the call. Calls whose console
 * text is compared, or which end the process, run in a child; they print the values to be checked,
 * because a child's changes to globals are lost to the parent.
 */
#include "velmora/control/debug_control.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;

// The 12 keywords that each switch one switch on, with it.
struct SwitchCase {
    const char* key;
    // Points at the global itself, so a test can set the switch through it and tell switches apart
    // by comparing addresses.
    bool* flag;
};
std::vector<SwitchCase> switches() {
    using namespace vr_data;
    return {{"pause timestep", &debug_pause_timestep},
            {"pause flow convergence loop", &debug_pause_flow_convergence_loop},
            {"pause newton loop", &debug_pause_newton_loop},
            {"write output files", &debug_do_output},
            {"write flow matrices", &debug_flow},
            {"write overland flow", &debug_olf},
            {"write evapotranspiration", &debug_et},
            {"write delval node info", &debug_delval_node},
            {"write seepage face output to .lst file", &debug_seepage_lst},
            {"write resval node info", &debug_resval_node},
            {"time progress", &debug_time_progress},
            {"write transport matrices", &debug_transport}};
}

// Three nodes are enough for the reader's range check: node 3 is valid, node 9 is not. The
// overland link and the unit numbers are cleared so that nothing carries over from an earlier
// test.
void small_model() {
    vd::nn = 3;
    vd::x = {0.0, 1.0, 2.0};
    vd::y = {0.0, 0.0, 0.0};
    vd::z = {5.0, 5.0, 5.0};
    vd::link_pm2olf.deallocate();
    vd::ilst = 0;
    vd::idbg = 0;
}

TEST(ReadDebugControl, EachSwitchHoldsWhileItsKeywordIsInTheFileExceptTimeProgress) {
    TempDir dir;
    small_model();
    for (const auto& c : switches()) {
        // Clearing by hand is needed because a read does not switch debug_time_progress off. Left
        // on by its own case, it would break the check of the transport case that follows it.
        for (const auto& other : switches()) *other.flag = false;
        // The comment line and the blanks before the keyword must both be skipped for the switch
        // to be found.
        dir.write("debug.control", std::string("! a comment\n   ") + c.key + "\n");
        read_debug_control();
        for (const auto& other : switches())
            EXPECT_EQ(*other.flag, other.flag == c.flag) << c.key << " / " << other.key;
        dir.write("debug.control", "\n");
        read_debug_control();
        // With no keyword in the file the switch goes off again; the comparison of addresses
        // yields true, the expected value, for time progress alone.
        EXPECT_EQ(*c.flag, c.flag == &vd::debug_time_progress) << c.key;
    }
    // "debug off" ends the reading; folding to lower case covers the first 40 characters only.
    vd::debug_flow = vd::debug_olf = false;
    // The upper-case keyword is shorter than 40 characters and so matches after folding, while the
    // overland keyword stands behind "debug off" and is not reached.
    dir.write("debug.control", "WRITE Flow MATRICES\ndebug off\nwrite overland flow\n");
    read_debug_control();
    EXPECT_TRUE(vd::debug_flow);
    EXPECT_FALSE(vd::debug_olf);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "scratch_debug"));
}

// None of these lines stops the run. An unrecognised line is echoed and skipped, and a bad value
// is reported while the old number stays. The starting values differ from those in the file, so
// the printed list shows which ones were taken over.
TEST(ReadDebugControl, UnrecognisedLinesAndBadValuesAreReportedAndLeaveTheValues) {
    TempDir dir;
    small_model();
    vd::restol = 1e-5;
    vd::maxfit = 50;
    vd::nr_resnorm_check = true;
    vd::nr_resnorm_fac = 2.0;
    vd::dh_allowed = 0.0;
    vd::control_head = false;
    // A trailing comment or a leading tab keeps a line from matching its keyword. In the value
    // line, 1.0d-7 is read with its d exponent and the text behind it is ignored. "many" is no
    // integer, so maxfit stays at 50. "x" is rejected too, yet control_head still turns on,
    // because the keyword alone enables that control. The last keyword has no value line at all,
    // which also counts as a bad value.
    dir.write("debug.control",
              "pause timestep ! inline\n"
              "\twrite flow matrices\n"
              "flow solver convergence criteria\n 1.0d-7   rest\n"
              "flow maximum iterations\nmany\n"
              "NEWTON RESIDUAL 2-NORM CONVERGENCE CRITERIA\n"
              "newton maximum residual increase\nF\n3.5\n"
              "head change target\nx\n"
              "force timestep\n");
    auto r = run_in_child([] {
        read_debug_control();
        rt::write_line(rt::stdout_unit,
                       rt::list_text(vd::restol, vd::maxfit, vd::nr_resnorm_check, vd::nr_resnorm_fac,
                                     vd::control_head, vd::debug_pause_timestep));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string blank60 = std::string(60, ' ');
    // The echoed field is 60 characters wide, and a line holding one blank closes the message.
    auto unrecognised = [](const std::string& field) {
        return " Debug control - Unrecognized line\n" + rt::padded(field, 60) + "\n \n";
    };
    const std::string expected = unrecognised("pause timestep ! inline") +
                                 unrecognised("\twrite flow matrices") +
                                 " Debug control - bad value:\n Flow maximum iterations \n \n" +
                                 unrecognised("newton residual 2-norm convergence criteRIA") +
                                 // The 2-norm keyword folded beyond its 40th character is not a keyword: its
                                 // value line is not read either.
                                 " Debug control - bad value:\n Head change target \n \n" +
                                 " Debug control - bad value:\n Forced timestep \n \n" +
                                 rt::list_text(1.0e-7, 50, false, 3.5, true, false) + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(ReadDebugControl, IncludedFilesAndAMissingIncludeStops) {
    TempDir dir;
    small_model();
    // Cleared first, so that a true value afterwards can only come from the included file.
    vd::debug_flow = false;
    dir.write("more.control", "   ! comment\n  write flow matrices\n");
    dir.write("debug.control", "include more.control\n");
    read_debug_control();
    EXPECT_TRUE(vd::debug_flow);
    dir.write("debug.control", "include nothere.control\n");
    // A missing include ends the process, unlike a bad line, so this read needs a child.
    auto r = run_in_child([] { read_debug_control(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File not found:  nothere.control"), std::string::npos) << r.err;
}

// The number under each keyword picks a set of format strings. The time choice shows in tfmt3, and
// the balance choice changes fmt2, fmt_out_only and fmt1 together. Reading in a child keeps these
// formats from leaking into later tests.
TEST(ReadDebugControl, FormatsSetTheTimeAndBalanceFormats) {
    TempDir dir;
    small_model();
    dir.write("debug.control", "time format\n2\nmass balance format\n3\n");
    auto r = run_in_child([] {
        read_debug_control();
        rt::write_line(rt::stdout_unit, vd::tfmt3 + "|" + vd::fmt2 + "|" + vd::fmt_out_only + "|" + vd::fmt1);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(a,1pe17.10,a,i4,a,i4,a)|(a,t55,1pg20.10e3,t80,1pg20.10e3,a20)|"
                         "(a,t55,1pg20.10e3,t80,1pg20.10e3,a20)|(a,t80,1pg20.10e3,a20)\n"),
              std::string::npos)
        << r.out;
}

// Entries 2 and 3 are stored, the latter despite its leading tab, while "abc" and 9 are reported
// as bad and take no place. Of the 99 ones, 98 fill the list up to 100 and the last one overflows
// it. The rest of the list is then left without a complaint about its "END" line, and the keyword
// after it is obeyed again.
TEST(WatchNodes, BadLinesNodesOutsideTheMeshMoreThanAHundredAndNoEnd) {
    TempDir dir;
    small_model();
    std::string text = "watch node list\n2\n\t3\nabc\n9\n";
    for (int i = 0; i < 99; ++i) text += "1\n";
    text += "END of list\nwrite flow matrices\n";
    dir.write("debug.control", text);
    auto r = run_in_child([] {
        read_debug_control();
        rt::write_line(rt::stdout_unit,
                       rt::list_text(vd::nwatch, vd::watch(1), vd::watch(2), vd::watch(100)));
        rt::write_line(rt::stdout_unit, rt::list_text(vd::debug_flow));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "   DEBUG CONTROL: NODE WATCH LIST\n   Bad value: " + rt::padded("abc", 60) +
                         "\n   DEBUG CONTROL: NODE WATCH LIST\n   Bad value: " + rt::padded("9", 60) +
                         "\n   NWATCH > 100\n   EXIT NODE WATCH LIST\n" + rt::list_text(100, 2, 3, 1) + "\n" +
                         rt::list_text(true) + "\n");

    // Without an "end" line every later line is a watch-list line.
    dir.write("debug.control", "watch node list\n1\nwrite flow matrices\n");
    // Switched off here so that the check can tell that the keyword was swallowed by the list.
    vd::debug_flow = false;
    r = run_in_child([] {
        read_debug_control();
        rt::write_line(rt::stdout_unit, rt::list_text(vd::nwatch, vd::debug_flow));
    });
    EXPECT_NE(r.out.find("   Bad value: " + rt::padded("write flow matrices", 60)), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(rt::list_text(1, false)), std::string::npos) << r.out;
}

// Lines of a template: a keyword line, a value line.
std::string key(const std::string& k) {
    // The leading "!" makes the line a comment when the template is read back; the padding gives
    // the keyword a field of 60 characters.
    return "! " + rt::padded(k, 60) + "\n";
}
// The caller passes the edit format because the template mixes several, for instance e14.5 for
// tolerances and f14.5 for step sizes.
std::string val(const std::string& form, double v) {
    return "!      " + rt::fmt(form, v) + "\n";
}
std::string ival(int v) {
    return "!      " + rt::fmt("(i10)", v) + "\n";
}
std::string lval(bool v) {
    return "!      " + rt::fmt("(l10)", v) + "\n";
}
std::string section(const std::string& t) {
    return "! " + std::string(50, '-') + " " + t + "\n";
}

// Sets the run switches that decide which template sections appear, and the same numbers in both
// variants, so the two expected texts can share their common parts. False gives a saturated steady
// run without transport; true gives an unsaturated transient one with transport, density, step
// control and water age.
void template_model(bool second) {
    using namespace vr_data;
    saturated = !second;
    steady_state = !second;
    transport = density = tcontrol = second;
    // With both off, the seepage face keyword is absent from either expected template.
    existbc_seepage = existbc_seepagenode = false;
    trackwateragemod::trackwaterage = second;
    // The first target, selected by ntloop_target, is the value offered under "pause at time".
    target_time = {12.5, 100.0};
    ntloop_target = 1;
    restol = 1e-10;
    resreltol = 0.5e-3;
    maxfit = 300;
    isolv_info = 0;
    restolc = 2e-11;
    resreltolc = 1e-4;
    maxtit = 200;
    isolv_infoc = 1;
    maxnewt = 15;
    minnewt = 1;
    delnewt = 1e-4;
    resnewt = 1e-5;
    nr_2norm_restol = 1e-6;
    comprelfac = true;
    n_flow_check = false;
    n_flow_check_tol = 0.01;
    nr_dhtol = 10.0;
    nr_ddtol = 0.5;
    nr_resnorm_check = false;
    nr_resnorm_fac = 1.5;
    nr_max_resnorm = 1e10;
    maxitdens = 10;
    toldens_head = 1e-3;
    toldens_conc = 1e-4;
    paccel = 1.0;
    npicard_allowed = 5;
    deltamax = 1e5;
    delta = 0.25;
    dh_allowed = 2.0;
    ds_allowed = 0.1;
    dd_allowed = 0.05;
    nnri_allowed = 8;
    dc_allowed = {0.2};
    dm_change_allowed = 1e-3;
    dm_error_allowed = 5.0;
    dtfac_min = 0.5;
    dtfac_max = 2.0;
}

// Ends before "pause newton loop", which the unsaturated template inserts at this point. The first
// line carries no "!", so a template read back unchanged stops there with nothing switched on.
std::string template_start() {
    return rt::padded("debug off", 60) + "\n" + section("Pause execution") + key("pause timestep") +
           key("pause at time") + val("(g20.10)", 12.5) + key("pause flow convergence loop");
}

// The number and the "end" line are commented out together with their keyword, so a user has to
// uncomment all of them to get a working list.
std::string template_watch() {
    return section("Produce snapshot ") + key("write output files") + section("Produce watch node output ") +
           key("watch node list") + "!\t\t1 \n! end   ! watch node list\n" + key("write flow matrices");
}

// Begins behind the output keywords that only the second model has, so both expected texts can
// join it on.
std::string template_flow() {
    return key("time progress") + key("write et detail information") + section("Flow solver") +
           key("flow solver convergence criteria") + val("(e14.5)", 1e-10) +
           key("flow solver relative convergence criteria") + val("(e14.5)", 0.5e-3) +
           key("flow maximum iterations") + ival(300) + key("flow solver detail") + ival(0);
}

// The closing part of the simple template; with step control the adaptive targets follow it.
std::string template_general() {
    return section("General timestep") + key("maximum timestep") + val("(e14.5)", 1e5) +
           key("force timestep") + val("(f14.5)", 0.25);
}

// The run switches the template models set go back to those of a fresh run after each test.
struct DebugControlTemplate : ::testing::Test {
    // The framework calls this even when an assertion has ended the test early, so the switches
    // cannot reach later tests.
    void TearDown() override {
        using namespace vr_data;
        saturated = steady_state = transport = density = tcontrol = false;
        trackwateragemod::trackwaterage = false;
    }
};

TEST_F(DebugControlTemplate, SaturatedSteadyModel) {
    TempDir dir;
    small_model();
    template_model(false);
    // The directory holds no debug.control yet, and that is what makes the reader write the
    // template.
    read_debug_control();
    EXPECT_EQ(dir.read("debug.control"),
              template_start() + template_watch() + template_flow() + template_general());
    // The general form of 12.5 in 20 characters with 10 significant digits is fixed point.
    EXPECT_NE(dir.read("debug.control").find("!           12.50000000    \n"), std::string::npos);
}

TEST_F(DebugControlTemplate, UnsaturatedTransientModelWithTransportDensityStepControlAndWaterAge) {
    TempDir dir;
    small_model();
    template_model(true);
    read_debug_control();
    // The order of the pieces is part of the check. Most keyword lines are padded through key(),
    // but the absolute maximum residual and the two water age lines are written without padding.
    // "newton maximum residual increase" is followed by two value lines, the logical switch and
    // then the factor, in the order in which the reader takes them.
    const std::string expected =
        template_start() + key("pause newton loop") + template_watch() + key("write krw file") +
        "!      debug_krw_data.lst\n" + key("write overland flow") + key("write evapotranspiration") +
        key("write delval node info") + key("write resval node info") + key("write transport matrices") +
        template_flow() + section("Transport solver") + key("transport solver convergence criteria") +
        val("(e14.5)", 2e-11) + key("transport solver relative convergence criteria") + val("(e14.5)", 1e-4) +
        key("transport solver maximum iterations") + ival(200) + key("transport solver detail") + ival(1) +
        section("Newton iteration") + key("newton maximum iterations") + ival(15) +
        key("newton minimum iterations") + ival(1) + key("newton absolute convergence criteria") +
        val("(e14.5)", 1e-4) + key("newton residual convergence criteria") + val("(e14.5)", 1e-5) +
        key("newton residual 2-norm convergence criteria") + val("(e14.5)", 1e-6) +
        key("compute underrelaxation factor") + lval(true) + key("nodal flow check") + lval(false) +
        key("nodal flow check tolerance") + val("(e14.5)", 0.01) + key("newton maximum update for head") +
        val("(e14.5)", 10.0) + key("newton maximum update for depth") + val("(e14.5)", 0.5) +
        key("newton maximum residual increase") + lval(false) + val("(e14.5)", 1.5) +
        "! newton absolute maximum residual\n" + val("(e14.5)", 1e10) + "!" + std::string(42, '-') +
        "DDF: Picard iteration\n" + key("ddf: picard maximum iterations") + ival(10) +
        key("ddf: head convergence criteria") + val("(e14.5)", 1e-3) +
        key("ddf: concentration convergence criteria") + val("(e14.5)", 1e-4) +
        key("ddf: underrelaxation factor") + val("(e14.5)", 1.0) + key("ddf: picard target") + ival(5) +
        template_general() + section("Adaptive timestep targets") + key("head change target") +
        val("(f14.5)", 2.0) + key("saturation change target") + val("(f14.5)", 0.1) +
        key("water depth change target") + val("(f14.5)", 0.05) + key("newton target") + ival(8) +
        key("concentration change target") + val("(f14.5)", 0.2) + key("mass change target") +
        val("(e14.5)", 1e-3) + key("mass error target") + val("(f14.5)", 5.0) +
        key("minimum timestep multiplier") + val("(f14.5)", 0.5) + key("maximum timestep multiplier") +
        val("(f14.5)", 2.0) + "! water age mixing ratio threshold\n" +
        val("(es23.15e3)", trackwateragemod::getwateragethreshold()) +
        "! water age mixing ratio coefficient\n" + val("(es23.15e3)", trackwateragemod::getwateragecoeff());
    EXPECT_EQ(dir.read("debug.control"), expected);

    // The template is never written over an existing file, and read back it switches all off.
    const std::string written = dir.read("debug.control");
    // Each switch starts opposite to what the read should leave, except time progress, which has
    // to start off because a read does not clear it.
    for (const auto& c : switches()) *c.flag = c.flag != &vd::debug_time_progress;
    vd::debug_time_progress = false;
    read_debug_control();
    for (const auto& c : switches()) EXPECT_FALSE(*c.flag) << c.key;
    EXPECT_EQ(dir.read("debug.control"), written);
    // Uncommented, the watch lines give a list holding node 1.
    dir.write("debug.control", "watch node list\n\t\t1 \nend   ! watch node list\n");
    // Reset so that the count of 1 must come from the list just read; the text behind "end" does
    // not keep that line from closing it.
    vd::nwatch = 0;
    read_debug_control();
    EXPECT_EQ(vd::nwatch, 1);
    EXPECT_EQ(vd::watch(1), 1);
}

// A two-unknown system with one row of two entries summing below zero.
void matrix_model() {
    using namespace vr_data;
    nunk = 2;
    nn = 2;
    // Without dual or overland nodes both unknowns belong to the porous medium, whose block is the
    // one debug_print writes in full.
    nndual = nnolf = 0;
    // Row starts count from 1: row 1 owns entries 1 and 2, row 2 owns entry 3. The row sums are -2
    // + 1 = -1 and 3, so one node of two is counted as non-positive.
    ia = {1, 3, 4};
    ja = {1, 2, 2};
    r = {-2.0, 1.0, 3.0};
    iadpiv = {1, 3};
    hnew = {1.5, 2.5};
    cnew = {0.1, 0.2};
    delu = {0.01, 0.02};
    gb = {4.0, 5.0};
    sim_time = 2.0;
    density = false;
    nnri = 3;
    watch.allocate(100);
    // Node 2 is watched because its row has a single entry, which keeps the expected block short.
    watch(1) = 2;
    nwatch = 1;
}

// Runs the body in a child with idbg open on vr.dbg and returns the text of that file. The unit is
// released before the child ends, so the parent reads finished output. The caller needs a live
// TempDir, and changes it makes to vr_data beforehand are seen by the child.
std::string dump(std::function<void()> body) {
    auto r = run_in_child([&] {
        vd::idbg = newfileunitmod::getunit();
        rt::open(vd::idbg, "vr.dbg");
        body();
        newfileunitmod::freeunit(vd::idbg);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in("vr.dbg");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first argument switches the printing on, and the second selects the report: 2 before the
// solver, 3 after it, 6 the sign count alone and 7 transport. Node blocks follow for the watched
// nodes in all of these but 6.
TEST(DebugPrint, HeaderNodeBlocksAndSignCount) {
    TempDir dir;
    matrix_model();
    using rt::list_text;
    auto header = [](const std::string& title) {
        return "  \n" + list_text(std::string("r@@@@@@@@@@@@@@@@@@ debug_print: "), rt::padded(title, 80)) +
               "\n" + list_text(std::string("Simulation time: "), 2.0) + "\n";
    };
    auto block = [](int k, bool update, bool conc) {
        std::string s = list_text(std::string("Porous media node: "), k) + "\n" +
                        list_text(std::string("iadpiv(i): "), vd::iadpiv(k)) + "\n";
        s += conc ? list_text(std::string("cnew(i): "), vd::cnew(k))
                  : list_text(std::string("hnew(i): "), vd::hnew(k));
        s += "\n";
        if (update) s += list_text(std::string("delu(i): "), vd::delu(k)) + "\n";
        s += list_text(std::string("gb(i): "), vd::gb(k)) + "\n" +
             list_text(std::string(" j      ja(j)        r(j)")) + "\n" + list_text(3, 2, 3.0) + "\n" +
             list_text(std::string(20, '-')) + "\n";
        return s;
    };
    // One of two nodes gives 50 percent; the value is a float because the list format depends on
    // the precision of its argument.
    const std::string signs = list_text(1, std::string(" of "), 2, std::string(" nodes ("), 50.0f,
                                        std::string("%) non-positive definite")) +
                              "\n";
    EXPECT_EQ(dump([] { debug_print(false, 2); }), "");
    vd::saturated = true;
    EXPECT_EQ(dump([] { debug_print(true, 2); }),
              header("Saturated flow matrices (BEFORE SOLVER)") + block(2, false, false));
    vd::saturated = false;
    EXPECT_EQ(dump([] { debug_print(true, 2); }),
              header("Unsaturated flow matrices (BEFORE SOLVER)") +
                  list_text(std::string(" Newton Raphson iteration #:"), 3) + "\n" + block(2, true, false));
    EXPECT_EQ(dump([] { debug_print(true, 3); }),
              header("Unsaturated flow matrices (AFTER SOLVER)") + block(2, true, false));
    EXPECT_EQ(dump([] { debug_print(true, 6); }), header("Non-positive definite Jacobian check") + signs);
    EXPECT_EQ(dump([] { debug_print(true, 7); }),
              header("Transport matrices") + signs + block(2, false, true));
    // With an empty watch list the header remains and the blocks vanish.
    vd::nwatch = 0;
    EXPECT_EQ(dump([] { debug_print(true, 3); }), header("Unsaturated flow matrices (AFTER SOLVER)"));
}

TEST(DebugPrint, ProgressFileCreatedOnceAndExtendedByTheNextRun) {
    TempDir dir;
    matrix_model();
    for (int run = 0; run < 2; ++run) {
        auto r = run_in_child([] {
            // Zero stands for a progress file not opened yet, so the first call in each child
            // opens it and the second one just adds a row.
            vd::idbgtp = 0;
            debug_print(true, 1);
            vd::sim_time = 3.0;
            debug_print(true, 1);
            newfileunitmod::freeunit(vd::idbgtp);
        });
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string text = dir.read("progress.dat");
    // Both searches meet at the same place only if the word does not occur twice; the next check
    // shows that the header was written.
    EXPECT_EQ(text.find("VARIABLES"), text.rfind("VARIABLES")) << text;
    EXPECT_NE(text.find("\"Simulation time\""), std::string::npos) << text;
    int zones = 0, rows = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ZONE T=\"", 0) == 0) {
            ++zones;
            // The prefix takes 8 characters, the label 8 + 1 + 10 and the closing quote 1, which
            // makes 28.
            EXPECT_EQ(line.size(), 8u + 8 + 1 + 10 + 1) << line;
        }
        // A row holds the simulation time and the processor time: count the rows at time 3.
        if (line.rfind(" ", 0) == 0) {
            std::istringstream row(line);
            double t = 0.0;
            // Each run writes one row at time 2 and one at time 3, so two runs leave two rows at
            // time 3. The processor time varies and is not compared.
            if (row >> t && t == 3.0) ++rows;
        }
    }
    EXPECT_EQ(zones, 2);
    EXPECT_EQ(rows, 2);
}

TEST(OutputDebugNode, OverlandAndOtherBlocksGetAOneLineRecord) {
    TempDir dir;
    matrix_model();
    vd::nnolf = 1;
    // With one porous medium node, unknown 2 is the only overland node. Once nnolf is 0, the same
    // number belongs to no known block and gets the other message.
    vd::olf_s = vd::olf_e = 2;
    vd::nn = 1;
    auto r = run_in_child([] {
        vd::ilst = newfileunitmod::getunit();
        rt::open(vd::ilst, "m.lst");
        output_debug_node(2, "delval");
        vd::nnolf = 0;
        output_debug_node(2, "delval");
        newfileunitmod::freeunit(vd::ilst);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("m.lst"), " No info for overland node yet\n No info for this node type yet\n");
}

}  // namespace
}  // namespace tnw
