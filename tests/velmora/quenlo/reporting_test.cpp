// Error texts, machine constants, solve status texts and the solve summary of the solver package.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

// Calls the reporting routines and compares their texts, codes and constants with literal values.
// Calls that write to a standard stream or end the run go through run_in_child, and the parent
// process then checks the captured streams and the exit status. Output sent to a numbered unit
// lands in a temporary folder and is read back from there. Codes and messages start from values
// the call must replace or must leave alone, so a missing or an unwanted store shows up.
TEST(ErrorText, UnknownCodeOrSelectorLeavesTheMessageAndReturnsEight) {
    // Each pair has one bad argument: code 18 is too high, code -5 too low, and selector 100 is
    // refused although code 0 is known.
    for (auto [code, selector] : {std::pair{18, 0}, {-5, 0}, {0, 100}}) {
        std::string message = "unchanged";
        int ierr = 0;
        w1errp(code, selector, message, ierr, 0);
        EXPECT_EQ(ierr, 8) << code << " " << selector;
        EXPECT_EQ(message, "unchanged");
    }
}

TEST(ErrorText, SelectorZeroComposesTagAndTextWithoutWriting) {
    auto r = run_in_child([] {
        std::string message;
        // The start value -7 differs from the expected 0, so the 0 printed after the bracket
        // proves that the call stored it.
        int ierr = -7;
        w1errp(10, 0, message, ierr, 0);
        // The brackets make the trailing blanks visible: the message is filled up to 80
        // characters.
        rt::write_line(rt::stderr_unit, "[" + message + "]" + std::to_string(ierr));
        // The sign of the code picks the tag: 10 gives "  Error 10:", while -2 gives "Warning
        // -2:". Both tags have the same width, so the texts line up.
        w1errp(-2, 0, message, ierr, 0);
        rt::write_line(rt::stderr_unit, "[" + message + "]");
    });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[" + rt::padded("  Error 10:Fatally small diagonal in preconditioner.", 80) + "]0\n[" +
                         rt::padded("Warning -2:Small diagonal in the preconditioner.", 80) + "]\n");
}

TEST(ErrorText, LineGoesToStandardOutputTheGivenUnitOrTheSelectorUnit) {
    TempDir dir;
    auto r = run_in_child([] {
        // The folder is made before the child starts, so the relative names opened here land where
        // dir.read finds them in the parent.
        rt::open(1201, "unit.txt", {.status = rt::OpenStatus::replace});
        rt::open(42, "selector.txt", {.status = rt::OpenStatus::replace});
        std::string message;
        int ierr = 0;
        // Selector -2 sends the line to standard output, -1 to the unit in the last argument, and
        // a positive one such as 42 to the unit of that number.
        w1errp(-1, -2, message, ierr, 1201);
        w1errp(8, -1, message, ierr, 1201);
        w1errp(0, 42, message, ierr, 1201);  // selectors above 99 are refused
        w1errp(7, -3, message, ierr, 1201);  // other negative selectors write nothing
        // The message is composed even when no line is written. With a selector other than 0 it
        // starts at the two-wide code and leaves out the "Error" or "Warning" tag.
        EXPECT_EQ(message, rt::padded(" 7:Error detected in the sparsity pattern.", 80));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Warning -1:Iterative solve failed to converge.\n");
    EXPECT_EQ(dir.read("unit.txt"), "  Error  8:Parameter has invalid value.\n");
    EXPECT_EQ(dir.read("selector.txt"), "Warning  0:No error.\n");
}

TEST(MachineConstants, IeeeDoubleValues) {
    EXPECT_EQ(d1mach(1), 2.2250738585072014e-308);
    EXPECT_EQ(d1mach(2), 1.7976931348623157e+308);
    // Index 3 is 2^-53, half of index 4, which is 2^-52. Index 5 is the decimal logarithm of 2.
    EXPECT_EQ(d1mach(3), 1.1102230246251565e-16);
    EXPECT_EQ(d1mach(4), 2.220446049250313e-16);
    EXPECT_EQ(d1mach(5), 0.3010299956639812);
    EXPECT_EQ(dmach(1), std::numeric_limits<double>::epsilon());
    EXPECT_GT(dmach(2), 0.0);
    // The product pins the two values as reciprocals of each other without fixing either of them.
    EXPECT_EQ(dmach(3) * dmach(2), 1.0);
    // Index 4 returns 0.0 and the run goes on, whereas d1mach ends the run on its own bad index 6.
    EXPECT_EQ(dmach(4), 0.0);
}

TEST(MachineConstants, BadIndexEndsTheRunAsAnError) {
    // The call ends its process, so without a child it would take the remaining tests with it.
    auto r = run_in_child([] { d1mach(6); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " D1MACH - I OUT OF BOUNDS         6\n");
}

TEST(SolveStatus, TextOfEveryCode) {
    // The last three codes share the fallback text. Code 3 lies between known codes, so the lookup
    // cannot rest on a range test alone.
    const std::pair<int, const char*> cases[] = {
        {1, "Converged: Initial residual already below tolerance"},
        {2, "Converged: Residual norm satisfies tolerance"},
        {6, "Stopped: Maximum iteration limit reached"},
        {14, "Diverged: Residual norm is non-finite (NaN/Inf)"},
        {15, "Diverged: Solution contains non-finite values (NaN/Inf)"},
        {16, "Diverged: Residual growth exceeds divergence tolerance"},
        {0, "Error: Solver terminated with unknown status"},
        {3, "Error: Solver terminated with unknown status"},
        {-1, "Error: Solver terminated with unknown status"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(quenlo12::solverstatusmessage(code), text) << code;
}

TEST(SolveSummary, OneLineAndBlockForms) {
    auto r = run_in_child([] {
        // The first argument picks the form: 1 gives the single line, 2 and 3 the block, 0
        // nothing. The relative residual is the final over the initial one, here 1.5e-9 / 3.0e-3 =
        // 5.0e-7.
        quenlo12::writesolversummary(1, 2, 12, 1, 1.5e-9, 3.0e-3, 1.0e-8);
        // With status 1 no step was taken, so the relative residual is left out in both forms.
        quenlo12::writesolversummary(1, 1, 0, 0, 2.0e-9, 2.0e-9, 1.0e-8);
        // An initial residual of zero prints a relative residual of 0 instead of dividing by it.
        quenlo12::writesolversummary(2, 6, 40, 0, 4.0e-4, 0.0, 1.0e-8);
        quenlo12::writesolversummary(3, 1, 0, 0, 2.0e-9, 2.0e-9, 1.0e-8);
        quenlo12::writesolversummary(0, 2, 12, 1, 1.5e-9, 3.0e-3, 1.0e-8);  // silent
        // The last argument 0 also silences the call: the expected text holds four summaries for
        // six calls.
        quenlo12::writesolversummary(2, 2, 12, 1, 1.5e-9, 3.0e-3, 1.0e-8, 0);
    });
    EXPECT_EQ(r.out,
              "\n"
              "     Converged: Residual norm satisfies tolerance\n"
              "     itr=12, restarts=1, res= 1.50000E-09, relres= 5.00000E-07, tol= 1.00000E-08\n"
              "\n"
              "     Converged: Initial residual already below tolerance\n"
              "     itr=0, restarts=0, res= 2.00000E-09, tol= 1.00000E-08\n"
              "\n"
              "     Stopped: Maximum iteration limit reached\n"
              "       Tolerance:      1.00000E-08\n"
              "       Final residual: 4.00000E-04\n"
              "       Rel residual:   0.00000E+00\n"
              "       Iterations:     40\n"
              "       Restarts:       0\n"
              "\n"
              "     Converged: Initial residual already below tolerance\n"
              "       Tolerance:      1.00000E-08\n"
              "       Final residual: 2.00000E-09\n"
              "       Iterations:     0\n"
              "       Restarts:       0\n");
}

TEST(SolveSummary, GoesToTheGivenUnit) {
    TempDir dir;
    rt::open(1203, "summary.txt", {.status = rt::OpenStatus::replace});
    quenlo12::writesolversummary(1, 16, 3, 0, 9.0, 3.0, 1.0e-6, 1203);
    // The unit is closed before the read so that the whole text is in the file. The relative
    // residual there is 9.0 / 3.0 = 3.0.
    rt::close(1203);
    EXPECT_EQ(dir.read("summary.txt"),
              "\n     Diverged: Residual growth exceeds divergence tolerance\n"
              "     itr=3, restarts=0, res= 9.00000E+00, relres= 3.00000E+00, tol= 1.00000E-06\n");
}

}  // namespace
}  // namespace tnw
