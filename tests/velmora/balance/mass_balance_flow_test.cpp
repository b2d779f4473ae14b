/*
 * Checks the fluid balance report in its two outputs, the text listing and the one-line row of the
 * water balance file, and the helper that splits fluxes by sign. The fixture clears the global
 * switches and rates and opens both files, and a test then sets the rates it needs.
 * fluid_balance_report calls back for the boundary totals and derives NET1, NET2 and the errors
 * from them. listing() and row() close their files before reading them back, so they come after
 * the report.
 */
#include "velmora/balance/mass_balance_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::TempDir;

// Fixes the number columns at 30, 55 and 80, each 20 wide with ten decimals and a three-digit
// exponent. The wanted strings below depend on these widths.
const char* fmt3_e = "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
const char* fmt1_e = "(a,t80,1pe20.10e3,a20)";

// A listing file and a water balance buffer bound to a file, with the e formats.
struct ReportFixture : ::testing::Test {
    TempDir dir;
    int rowunit = 0;
    void SetUp() override {
        // The porous medium alone, transient, with no condition that adds a line of its own.
        vd::steady_state = vd::dodefinedtransientflow = false;
        // These switches live in globals that outlast a test. One left on could add lines or
        // columns and break the exact comparisons.
        vd::overland_flow = vd::dual_continuum = vd::fractures = vd::channelsexist = false;
        vd::tilesexist = vd::wellsexist = false;
        vd::olf_scheme = vd::frac_scheme = vd::wellcplscheme = vd::tilecplscheme = vd::chancplscheme = 0;
        vd::existbc_potentialet = vd::existbc_reservoir = vd::existbc_reservoirspillway = false;
        vd::existbc_fluxnodaloutlet = false;
        vd::n_riv = vd::num_ffch_faces = vd::nhs = 0;
        // No time, exchange or accumulation left by another test.
        vd::sim_time = 0.0;
        // Walks over pointers so that one loop can zero the separate globals.
        for (double* q :
             {&vd::q_in_riv, &vd::q_ex_riv, &vd::q_infilt, &vd::q_exfilt, &vd::q_infilt_dual,
              &vd::q_exfilt_dual, &vd::totmacc_pm, &vd::totmacc_olf, &vd::totmacc_dual, &vd::totmacc_frac,
              &vd::totmacc_chan, &vd::totmacc_well, &vd::totmacc_tile, &vd::totmacc_reservoir,
              &vd::totmacc_reservoir_spill, &vd::totmacc_flux_nodal_outlet})
            *q = 0.0;
        vd::ilst = newfileunitmod::getunit();
        rt::open(vd::ilst, "run.lst");
        rowunit = newfileunitmod::getunit();
        rt::open(rowunit, "wb.dat");
        vd::waterbalbuf.openfilebuf(rowunit);
        vd::fmt3 = fmt3_e;
        vd::fmt1 = fmt1_e;
    }
    // The listing and the flushed row.
    std::string listing() {
        rt::close(vd::ilst);
        return dir.read("run.lst");
    }
    std::string row() {
        // The row sits in the buffer until it is flushed, so the flush must come before the close
        // and the read.
        vd::waterbalbuf.flushfilebuf();
        rt::close(rowunit);
        std::string s = dir.read("wb.dat");
        // Drops the line end, so the wanted rows can be written without one.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
};

// The condition table stand-in: totals 3 and -1.
void table(double& in, double& out, filebuffermod::FileBuffer& row) {
    in = 3.0;
    out = -1.0;
    // Leaves one line in the listing and, below, one column of 2.0 in the row, so the tests can
    // see where the report places the callback's output.
    rt::write_line(vd::ilst, "TOTAL:[NET1(+),NET1(-),NET1]");
    row.writereal8(2.0, "(*(ES20.10e3))");
}

// Splits at each newline and drops a last piece that has none; a text that starts with a newline
// yields an empty first line.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return v;
}

TEST(InoutTotals, SplitsBySignAndLeavesEmptyRangesAtZero) {
    rt::Array<double> v;
    v.allocate(5);
    const double vals[] = {-2.0, 0.0, 3.0, -0.5, 1.0};
    for (int i = 1; i <= 5; ++i) v(i) = vals[i - 1];
    struct Case {
        int first, last;
        double in, out;
    };
    // The signs turn over: negative entries count as inflow and positive ones as outflow. Over
    // 1..5 the inflow is 2.0 + 0.5 = 2.5 and the outflow -(3.0 + 1.0) = -4.0. The range 4..3 is
    // empty and must give zeros.
    for (const Case c : {Case{1, 5, 2.5, -4.0}, Case{2, 3, 0.0, -3.0}, Case{4, 3, 0.0, 0.0}}) {
        // Starting at 9 shows that the totals are overwritten, not added to.
        double in = 9, out = 9;
        inout_totals(v, c.first, c.last, in, out);
        EXPECT_DOUBLE_EQ(in, c.in);
        EXPECT_DOUBLE_EQ(out, c.out);
    }
}

TEST_F(ReportFixture, SteadyStateReportAndRow) {
    vd::steady_state = true;
    // A nonzero count brings in the river line and its two columns.
    vd::n_riv = 1;
    vd::q_in_riv = 0.5;
    vd::q_ex_riv = -0.25;
    fluid_balance_report(table);
    vd::steady_state = false;
    vd::n_riv = 0;
    const auto l = lines_of(listing());
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], std::string(68, '-'));
    EXPECT_EQ(l[2], "FLUID BALANCE");
    EXPECT_EQ(l[3], std::string(55, '-'));
    EXPECT_EQ(l[4], "RATE OF FLUID EXCHANGE" + std::string(16, ' ') + "IN" + std::string(23, ' ') + "OUT" +
                        std::string(22, ' ') + "TOTAL");
    EXPECT_EQ(l[5], "TOTAL:[NET1(+),NET1(-),NET1]");
    // The listing shows the outflow by its size, 0.25, while the row keeps it as -0.25.
    EXPECT_EQ(l[6], "   River-type nodes" + std::string(10, ' ') + "   5.0000000000E-001" +
                        std::string(5, ' ') + "   2.5000000000E-001");
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[8], "Steady-state simulation(No accumulation in domain)");
    EXPECT_EQ(l[9], "");
    // Time, table column, river in and out, then NET1 = 3.5 - 1.25.
    EXPECT_EQ(row(),
              " 1.000000020040877E+020   2.0000000000E+000   5.0000000000E-001  -2.5000000000E-001"
              "   2.2500000000E+000");
}

TEST_F(ReportFixture, TransientErrorsFollowTheirFormulas) {
    vd::sim_time = 10.0;
    vd::totmacc_pm = 1.5;
    vd::overland_flow = true;
    vd::totmacc_olf = 0.25;
    fluid_balance_report(table);
    vd::overland_flow = false;
    vd::totmacc_pm = vd::totmacc_olf = 0.0;
    const std::string text = listing();
    const auto l = lines_of(text);
    EXPECT_EQ(l[1], std::string(99, '-'));
    // rfind from position 0 works as a prefix test, so the rest of the title line is left
    // unchecked.
    EXPECT_EQ(l[2].rfind(" FLUID BALANCE, TIME: ", 0), 0u);
    EXPECT_EQ(l[4], "RATE OF FLUID EXCHANGE [L**3/T]");
    EXPECT_EQ(l[5].substr(0, 23), "Boundary condition name");
    EXPECT_EQ(l[5].substr(88), "NET(IN-OUT)");
    // NET1 = 2, NET2 = 1.75: absolute 0.25, relative 0.25 / 1.875, percent 0.25 / 3 * 100.
    const std::string pad80(79 - 25, ' ');
    EXPECT_NE(text.find("\n   Porous medium" + std::string(13, ' ') + "   1.5000000000E+000\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n   Overland" + std::string(18, ' ') + "   2.5000000000E-001\n"),
              std::string::npos);
    // The label is 25 characters long, so 54 blanks bring the number to column 80, where fmt1 puts
    // it.
    EXPECT_NE(text.find("\n   NET2 ACCUMULATION RATE" + pad80 + "   1.7500000000E+000\n"), std::string::npos);
    EXPECT_NE(text.find("\nFLUID BALANCE ERROR\n   Absolute: (NET1-NET2)"), std::string::npos);
    EXPECT_NE(text.find("   Relative: (NET1-NET2)/(abs(NET1)+abs(NET2))/2.0"), std::string::npos);
    EXPECT_NE(text.find("   Percent:   abs(NET1-NET2)/[max{NET1(+),abs(NET1(-)}]*100.0 " +
                        std::string(17, ' ') + "   8.3333333333E+000"),
              std::string::npos);
    // The columns are time, the callback's 2.0, NET1, the porous medium and overland rates, NET2,
    // and then the absolute, relative and percent errors.
    EXPECT_EQ(row(),
              " 1.000000000000000E+001   2.0000000000E+000   2.0000000000E+000   1.5000000000E+000"
              "   2.5000000000E-001   1.7500000000E+000   2.5000000000E-001   1.3333333333E-001"
              "   8.3333333333E+000");
}

TEST_F(ReportFixture, ZeroBalanceAndPredefinedFlowAndExchanges) {
    vd::dodefinedtransientflow = true;
    vd::overland_flow = true;
    // Together with overland flow this brings in the exchange section and its two columns.
    vd::olf_scheme = 1;
    vd::q_infilt = 0.75;
    vd::q_exfilt = -0.5;
    // This callback writes no column of its own, so NET1 follows the time directly in the row.
    fluid_balance_report([](double& in, double& out, filebuffermod::FileBuffer&) { in = out = 0.0; });
    vd::dodefinedtransientflow = false;
    vd::overland_flow = false;
    vd::olf_scheme = 0;
    const std::string text = listing();
    // Predefined transient flow has neither accumulation nor error lines, and the row ends without
    // their columns.
    EXPECT_EQ(text.find("ACCUMULATION"), std::string::npos);
    EXPECT_EQ(text.find("ERROR"), std::string::npos);
    EXPECT_NE(text.find("\n\nFLUID EXCHANGE BETWEEN SURFACE (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]\n"
                        "  Infiltration " +
                        std::string(14, ' ') +
                        "   7.5000000000E-001\n"
                        "  Exfiltration " +
                        std::string(14, ' ') + "  -5.0000000000E-001\n"),
              std::string::npos);
    // NET1 stays 0 although the exchanges sum to 0.25: flow between the domains is reported but
    // not counted in the boundary balance.
    EXPECT_EQ(row(), " 0.000000000000000E+000   0.0000000000E+000   7.5000000000E-001  -5.0000000000E-001");
}

TEST_F(ReportFixture, ZeroTotalsGiveZeroErrors) {
    vd::sim_time = 1.0;
    // With NET1, NET2 and the inflow all zero, the relative and percent formulas would divide zero
    // by zero; the report must print 0 instead.
    fluid_balance_report([](double& in, double& out, filebuffermod::FileBuffer&) { in = out = 0.0; });
    // Called only to close the listing unit; the text is not needed.
    listing();
    EXPECT_EQ(row(),
              " 1.000000000000000E+000   0.0000000000E+000   0.0000000000E+000   0.0000000000E+000"
              "   0.0000000000E+000   0.0000000000E+000   0.0000000000E+000");
}

}  // namespace
}  // namespace tnw
