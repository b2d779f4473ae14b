// The boundary flux balance: listing lines of the fluid-exchange table in each format, the
// water-balance values and their column names, totals and the unsupported-type stop.
#include "velmora/bc/fbalbc_write.h"

#include <gtest/gtest.h>

#include "flowbcfixture.h"
#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/setbc.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

class FbalbcWrite : public FlowBcTest {
  protected:
    void run(double& tin, double& tout) { runbalance(tin, tout); }
    // Selects fixed, exponential or general number fields for option 1, 2 or 3; other values would
    // index past the tables. fmt3 has inflow, outflow and net at columns 30, 55 and 80.
    // fmt_out_only leaves out the inflow field and keeps the other two in place.
    void useformat(int option) {
        static const char* const f3[] = {"(a,t30,f20.10,t55,f20.10,t80,f20.10,a20)",
                                         "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                                         "(a,t30,1pg20.10e3,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
        static const char* const f1[] = {"(a,t55,f20.10,t80,f20.10,a20)",
                                         "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                                         "(a,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
        fmt3 = f3[option - 1];
        fmt_out_only = f1[option - 1];
    }
};

TEST_F(FbalbcWrite, NoConditionsGiveTheTotalLineAlone) {
    build(ColumnKind::block, 2, {}, true);
    useformat(1);
    // Starting from 5 shows that the balance resets the totals itself instead of adding to what
    // the caller passes in.
    double tin = 5, tout = 5;
    run(tin, tout);
    EXPECT_EQ(tin, 0.0);
    EXPECT_EQ(tout, 0.0);
    EXPECT_EQ(dir.read("bal.lst"), rt::fmt(fmt3, "TOTAL:[NET1(+),NET1(-),NET1]", 0.0, 0.0, 0.0, "") + "\n");
}

// The five conditions separate two rules: a listing line needs an active flow condition, while a
// water-balance column needs a flow condition among the first max_bc_output, active or not.
TEST_F(FbalbcWrite, ListingLinesValuesAndTotalsInEachFormat) {
    writenodeset("run", "n12", {1, 2});
    writenodeset("run", "n3", {3});
    writenodeset("run", "n5", {5});
    const std::string longname = "a_condition_name_of_35_characters__";  // 35 characters
    BcCondition h = flowcondition("held", 1, "n12", 1.0);
    BcCondition l = flowcondition(longname, 1, "n3", 1.0);
    BcCondition later = flowcondition("later", 1, "n5", 1.0);
    // Inactive at the time of the balance, this one has no listing line but keeps its column,
    // filled with 0, so that the columns stay aligned from step to step.
    later.times = {6.0, 10.0};  // not active at 5
    BcCondition conc = flowcondition("conc", 1, "n5", 1.0);
    conc.equation = 2;
    BcCondition beyond = flowcondition("beyond", 1, "n5", 1.0);
    build(ColumnKind::block, 2, {h, l, later, conc, beyond}, true);
    // The limit counts conditions, not columns: the transport condition uses up the fourth place,
    // so "beyond" is listed and totalled but gets no column.
    max_bc_output = 4;
    for (int option = 1; option <= 3; ++option) {
        SCOPED_TRACE(option);
        useformat(option);
        qbc_head.fill(0.0);
        // Inflow and outflow are summed separately within a condition: nodes 1 and 2 give 2.0 and
        // -0.5, net 1.5. Over all listed lines that makes 2 + 1 = 3 in and -0.5 - 0.25 = -0.75
        // out.
        qbc_head(1) = 2.0;
        qbc_head(2) = -0.5;
        qbc_head(3) = -0.25;
        qbc_head(5) = 1.0;
        double tin = 0, tout = 0;
        run(tin, tout);
        EXPECT_DOUBLE_EQ(tin, 3.0);
        EXPECT_DOUBLE_EQ(tout, -0.75);
        const std::string p = "porous media";
        const std::string want = rt::fmt(fmt3, rt::padded("held", 40), 2.0, -0.5, 1.5, p) + "\n" +
                                 rt::fmt(fmt3, longname + "     ", 0.0, -0.25, -0.25, p) + "\n" +
                                 rt::fmt(fmt3, rt::padded("beyond", 40), 1.0, 0.0, 1.0, p) + "\n" +
                                 rt::fmt(fmt3, "TOTAL:[NET1(+),NET1(-),NET1]", 3.0, -0.75, 2.25, "") + "\n";
        const std::string lst = dir.read("bal.lst");
        EXPECT_EQ(lst, want);
        // The long name is cut at column 29 by the inflow field; the label ends in column 119.
        const std::string second = lst.substr(lst.find('\n') + 1);
        EXPECT_EQ(second.substr(0, 29), longname.substr(0, 29));
        // The net field fills columns 80 to 99, so the label is right-justified in columns 100 to
        // 119 and has blanks before it.
        EXPECT_EQ(second.substr(106, 13), " porous media");
        EXPECT_EQ(second[119], '\n');
        // Columns of the first four conditions (the transport condition has none).
        EXPECT_EQ(dir.read("wb.dat"), rt::fmt("(ES20.10e3)", 1.5) + rt::fmt("(ES20.10e3)", -0.25) +
                                          rt::fmt("(ES20.10e3)", 0.0) + "\n");
    }
    const std::vector<std::string> names = fbalbc_column_names();
    EXPECT_EQ(names, (std::vector<std::string>{"held", longname, "later"}));
}

// Spelled out as literal text, unlike the tests that build their expectation with rt::fmt, so a
// fault in the formatter itself would show here. The name is filled to 29 columns, then each
// number takes 20, with 5 blanks between fields.
TEST_F(FbalbcWrite, FixedLineLayout) {
    writenodeset("run", "n12", {1, 2});
    build(ColumnKind::block, 2, {flowcondition("held", 1, "n12", 1.0)}, true);
    useformat(1);
    qbc_head.fill(0.0);
    qbc_head(1) = 2.0;
    qbc_head(2) = -0.5;
    double tin = 0, tout = 0;
    run(tin, tout);
    const std::string lst = dir.read("bal.lst");
    const std::string first = lst.substr(0, lst.find('\n'));
    EXPECT_EQ(first, "held" + std::string(25, ' ') + "        2.0000000000" + "     " +
                         "       -0.5000000000" + "     " + "        1.5000000000" + "        porous media");
}

// Two outlets each feed a condition that returns their water, the first through a reservoir and
// the second directly.
TEST_F(FbalbcWrite, OutletWithBufferLineAndLinkRows) {
    writenodeset("run", "drain", {5});
    writenodeset("run", "low", {1});
    writenodeset("run", "back", {9, 10});
    BcCondition d = flowcondition("drain", 15, "drain", 0.0, 3.0);  // at the elevation, conductance 3
    BcCondition o = flowcondition("back", 26, "back", 0.0);
    o.charparam = "drain";
    o.parameters[1] = 1.0;  // buffered
    BcCondition d2 = flowcondition("low", 15, "low", 0.0, 3.0);
    BcCondition o2 = flowcondition("back2", 26, "back", 0.0);
    o2.charparam = "low";
    hydhead = true;
    build(ColumnKind::block, 2, {d, o, d2, o2}, true);
    useformat(2);
    max_bc_output = 4;
    delta = 2.0;
    hnew(5) = elev(5) + 1.0;  // outflow 3
    // The second outlet then drains 3 * 5e-21 / 3 = 5e-21. The balance still reports this, but its
    // link row must show a plain 0.
    hnew(1) = 5e-21 / 3.0;    // a net below the single-precision guard
    // The reservoir is emptied before setbc, which adds the surplus of this step to it.
    fnoreservoir(2, 1) = 0.0;
    setbc();  // delivers 1, stores 4 over the step of 2
    gomassbalancebdlinks = true;
    // The index leads from a condition to its link file: conditions 2 and 4, the returning ones,
    // write to files 1 and 2.
    ibdindx.allocate(4);
    ibdbal.allocate(2);
    ibdindx(2) = 1;
    ibdindx(4) = 2;
    for (int k = 1; k <= 2; ++k) {
        ibdbal(k) = newfileunitmod::getunit();
        rt::open(ibdbal(k), "link" + std::to_string(k) + ".dat");
    }
    double tin = 0, tout = 0;
    run(tin, tout);
    for (int k = 1; k <= 2; ++k) rt::close(ibdbal(k));
    const double low = -3.0 * hnew(1);
    // The reservoir counts as a rate of its own: 3 * 2 = 6 drained less 1 * 2 = 2 delivered stores
    // 4, and 4 / 2 = 2. With the delivered 1 it balances the 3 taken out by the drain.
    EXPECT_DOUBLE_EQ(tin, 1.0 + 2.0 - low);
    EXPECT_DOUBLE_EQ(tout, -3.0 + low);
    const std::string p = "porous media";
    EXPECT_EQ(dir.read("bal.lst"),
              rt::fmt(fmt_out_only, rt::padded("drain", 40), -3.0, -3.0, p) + "\n" +
                  rt::fmt(fmt3, rt::padded("back", 40), 1.0, 0.0, 1.0, p) + "\n" +
                  rt::fmt(fmt3, "back reservoir", 2.0, 0.0, 2.0, p) + "\n" +
                  rt::fmt(fmt_out_only, rt::padded("low", 40), low, low, p) + "\n" +
                  rt::fmt(fmt3, rt::padded("back2", 40), -low, 0.0, -low, p) + "\n" +
                  rt::fmt(fmt3, "TOTAL:[NET1(+),NET1(-),NET1]", tin, tout, tin + tout, "") + "\n");
    std::string row;
    // Five columns come from four conditions, because the reservoir adds one next to the condition
    // it belongs to.
    for (double v : {-3.0, 1.0, 2.0, low, -low}) row += rt::fmt("(ES20.10e3)", v);
    EXPECT_EQ(dir.read("wb.dat"), row + "\n");
    EXPECT_EQ(fbalbc_column_names(),
              (std::vector<std::string>{"drain", "back", "back reservoir", "low", "back2"}));
    // A link row holds the time and the delivered rate, 1; the 2 going into storage is left out.
    EXPECT_EQ(dir.read("link1.dat"), rt::fmt("(ES23.15e3)", 5.0) + rt::fmt("(ES20.10e3)", 1.0) + "\n");
    EXPECT_EQ(dir.read("link2.dat"), rt::fmt("(ES23.15e3)", 5.0) + rt::fmt("(ES20.10e3)", 0.0) + "\n");
}

// The condition passes the build and stops the program only when an active one reaches the
// balance, so run() alone is inside the death test.
TEST_F(FbalbcWrite, ActiveChannelZeroDepthGradientStops) {
    writenodeset("run", "n5", {5});
    BcCondition c = flowcondition("zdg", 24, "n5", 1.0);
    build(ColumnKind::block, 2, {c}, true);
    useformat(2);
    double tin = 0, tout = 0;
    EXPECT_EXIT(run(tin, tout), ::testing::ExitedWithCode(1),
                "zdg of type Channel zero-depth gradient \\(code 24\\) has no balance line");
}

}  // namespace
}  // namespace tnw::testing
