/*
 * Checks the parts of the nonlinear flow solution against hand-worked numbers: how unknowns map to
 * domains and nodes, how a Newton iteration is damped and judged, what the reports print, and how
 * Picard, matrix clean-up, flow-error and saturation updates behave. The code under test reads its
 * input from the globals in vr_data, so each test assigns the ones it relies on and then calls the
 * routine. Those values outlive a test in the same process. Tests that check printed text or
 * written files run their body in a child process and compare its captured output or the files
 * left in the temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/flow/flow_solution.h"
#include "velmora/flow/newton_loop_flow.h"
#include "velmora/flow/nodal_flow_check.h"
#include "velmora/flow/primary_variable_switching.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;

// Four porous-medium nodes, two dual nodes, one overland node, two channel nodes and one
// cut-off-wall duplicate.
void layout() {
    // The unknowns are numbered from 1 in consecutive blocks: 1-4 porous medium, 5-6 dual, 7
    // overland, 8-9 channel, 10 wall duplicate. The link tables turn a position inside a block
    // into a porous-medium node.
    vd::nunk = 10;
    vd::nn = 4;
    vd::nndual = 2;
    vd::dual_s = 5;
    vd::dual_e = 6;
    vd::link_d2pm = {1, 2};
    vd::nnolf = 1;
    vd::olf_s = vd::olf_e = 7;
    vd::link_olf2pm = {3};
    // The fracture count is zero, but its range 7-9 deliberately covers the overland and channel
    // blocks. A lookup that tested the range without the count would misplace unknowns 7, 8 and 9.
    vd::nnfrac = 0;
    vd::frac_s = 7;
    vd::frac_e = 9;
    vd::channn = 2;
    vd::chanstartnunk = 8;
    vd::chanendnunk = 9;
    vd::chanpmlink = {1, 4};
    vd::wellnn = vd::tilenn = 0;
    vd::numwallnodepm = 1;
    vd::wallnodestartpm = vd::wallnodeendpm = 10;
    vd::linkwallnodepm = {2};
}

TEST(UnknownClassification, EveryBlockAtBothBoundsAndOutside) {
    layout();
    // Each row holds an unknown, its expected domain code and flag, and the porous-medium node it
    // belongs to.
    struct Case {
        int i, code;
        const char* flag;
        int node;
    };
    // Unknown 9 is the second channel node, so chanpmlink {1, 4} gives node 4; unknown 10 is the
    // wall duplicate of node 2. Numbers outside every block (0, -3, 11) fall back to the porous
    // medium and come back unchanged as their own node.
    const Case cases[] = {{0, 1, "pm", 0}, {-3, 1, "pm", -3}, {1, 1, "pm", 1},  {4, 1, "pm", 4},
                          {5, 3, "dc", 1}, {6, 3, "dc", 2},   {7, 4, "of", 3},  {8, 5, "cf", 1},
                          {9, 5, "cf", 4}, {10, 1, "pm", 2},  {11, 1, "pm", 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(unknowntodomainid(c.i), c.code) << c.i;
        EXPECT_EQ(unknowntodomainflag(c.i), c.flag) << c.i;
        EXPECT_EQ(unknowntopmnode(c.i), c.node) << c.i;
    }
    // A block of count 0 is never matched, whatever its stale range.
    vd::nndual = 0;
    EXPECT_EQ(unknowntodomainid(5), 1);
    EXPECT_EQ(unknowntopmnode(5), 5);
}

// A Newton record with generous limits and no overland or channel unknowns.
newton_loop_flow plain_record() {
    // The tolerances of 1e10 keep the step caps from acting, so a test sees a cap only after
    // lowering one of them. The record is built last, once these globals hold their values.
    vd::maxnewt = 3;
    vd::under_rel = 1.0;
    vd::nr_2norm_restol = vd::nr_max_resnorm = 0.0;
    vd::nr_resnorm_check = false;
    vd::impmat = false;
    vd::nnolf = vd::channn = 0;
    vd::dellim = vd::nr_dhtol = vd::nr_ddtol = 1.0e10;
    return newton_loop_flow();
}

TEST(NewtonRelaxation, RuleCapsAndGuard) {
    // With dprev and wprev both 1, the ratio of the new change to the previous damped one is
    // simply s. The expected factors agree with Cooley's damping rule: (3 + s) / (3 + |s|) down to
    // s = -1, and 1 / (2|s|) below it, so s = -2 gives 0.25.
    for (auto [s, w] : {std::pair{0.0, 1.0}, {-1.0, 0.5}, {-2.0, 0.25}, {3.0, 1.0}}) {
        newton_loop_flow nl = plain_record();
        nl.dprev = 1.0;
        nl.wprev = 1.0;
        nl.dmax[2] = s;
        nl.delval = std::fabs(s);
        EXPECT_DOUBLE_EQ(nl.relaxation(2), w) << s;
    }
    {
        // The first iteration has no ratio, so only the cap acts: dellim / delval = 0.5 / 2 =
        // 0.25. This factor is kept in wprev, and dprev keeps the undamped change of 2, ready for
        // the next ratio.
        newton_loop_flow nl = plain_record();
        vd::dellim = 0.5;
        nl.dmax[1] = 2.0;
        nl.delval = 2.0;
        EXPECT_DOUBLE_EQ(nl.relaxation(1), 0.25);
        EXPECT_DOUBLE_EQ(nl.wprev, 0.25);
        EXPECT_DOUBLE_EQ(nl.dprev, 2.0);
    }
    {
        newton_loop_flow nl = plain_record();
        vd::nr_dhtol = 0.1;
        nl.dmax[1] = 1.0;
        nl.delval = 1.0;
        EXPECT_DOUBLE_EQ(nl.relaxation(1), 0.1);
        EXPECT_DOUBLE_EQ(nl.wprev, 1.0);  // the cap is not kept for the next ratio
    }
    {
        // Unknown 2 is an overland node here, so its change of -2 is held to nr_ddtol: 0.5 / 2 =
        // 0.25.
        newton_loop_flow nl = plain_record();
        vd::nnolf = 1;
        vd::olf_s = vd::olf_e = 2;
        vd::nunk = 2;
        vd::delu = {0.1, -2.0};
        vd::nr_ddtol = 0.5;
        nl.dmax[1] = -2.0;
        nl.delval = 2.0;
        EXPECT_DOUBLE_EQ(nl.relaxation(1), 0.25);
    }
    {
        // A previous solve with no change: no ratio, full step instead of a NaN.
        newton_loop_flow nl = plain_record();
        nl.dprev = 0.0;
        nl.wprev = 1.0;
        nl.dmax[2] = 0.3;
        nl.delval = 0.3;
        EXPECT_DOUBLE_EQ(nl.relaxation(2), 1.0);
    }
    // A previous update of rounding size (at most the change threshold) gives no ratio either: a
    // change of sign after it takes the full step, not a factor of 1e-13; one just above the
    // threshold still gives the rule's factor.
    for (auto [prev, w] : {std::pair{1.0e-13, 1.0}, {1.0e-6, 1.0}, {2.0e-6, 0.5 * 2.0e-6 / 0.3}}) {
        // For prev = 2e-6 the ratio is -0.3 / 2e-6 = -150000, and 1 / (2 * 150000) is the expected
        // factor. The value 1e-6 equals the threshold and still counts as no ratio.
        newton_loop_flow nl = plain_record();
        vd::delnewt = 1.0e-6;
        nl.dprev = prev;
        nl.wprev = 1.0;
        nl.dmax[2] = -0.3;
        nl.delval = 0.3;
        EXPECT_DOUBLE_EQ(nl.relaxation(2), w) << prev;
        // The new change is stored even when the old one was too small to use, so the next
        // iteration has a ratio again.
        EXPECT_DOUBLE_EQ(nl.dprev, -0.3);
        // plain_record does not touch delnewt, so it must be put back here or later tests in this
        // process would inherit the threshold.
        vd::delnewt = 0.0;
    }
}

TEST(NewtonScaleJacobianEpsilon, ZeroHeadsAndSmallMean) {
    vd::impmat = false;
    vd::nunk = 2;
    vd::inactnode = {0, 0};
    vd::epsnoscale = 1.0e-2;
    // With all heads zero there is no magnitude to scale by, and epsilon falls back to epsnoscale
    // itself.
    vd::hnew = {0.0, 0.0};
    scalejacobianepsilon();
    EXPECT_DOUBLE_EQ(vd::epsilon, 1.0e-2);
    // These heads cancel in a signed sum but are not zero, so the result must be 1e-7 and not the
    // 1e-2 fallback. epsinv has to follow as the reciprocal.
    vd::hnew = {1.0e-9, -1.0e-9};
    scalejacobianepsilon();
    EXPECT_DOUBLE_EQ(vd::epsilon, 1.0e-7);
    EXPECT_DOUBLE_EQ(vd::epsinv, 1.0e7);
}

TEST(NewtonDivergence, TestsInOrderWithTheirCodes) {
    newton_loop_flow nl = plain_record();
    vd::first_timestep = false;
    vd::min_relfac_allowed = 0.1;
    vd::ilst = 0;
    auto r = run_in_child([&] {
        // At iteration k = 2 the factor examined is w[1], the entry of the iteration just
        // completed.
        nl.k = 2;
        nl.w[1] = 0.05;
        EXPECT_EQ(nl.divergence_code(), 2);
        // A factor of exactly 1.001 is still accepted, which leaves room for rounding; 1.0011 is
        // not. The linear solve is marked converged so that the accepted case gets past the solver
        // tests and returns 0.
        nl.w[1] = 1.001;
        nl.solve_converged = true;
        EXPECT_EQ(nl.divergence_code(), 0);
        nl.w[1] = 1.0011;
        EXPECT_EQ(nl.divergence_code(), 3);
        nl.w[1] = 1.0;
        nl.solve_converged = false;
        // Solver statuses 14 and 15 share code 5, and a status without a code of its own, such as
        // 3, gives 7. These codes print nothing, which is why the expected output has only four
        // lines.
        for (auto [status, code] : {std::pair{6, 4}, {14, 5}, {15, 5}, {16, 6}, {3, 7}}) {
            nl.solve_status = status;
            EXPECT_EQ(nl.divergence_code(), code);
        }
        nl.solve_converged = true;
        vd::nr_max_resnorm = 10.0;
        nl.resval2 = 20.0;
        EXPECT_EQ(nl.divergence_code(), 8);
        vd::nr_max_resnorm = 0.0;
        vd::nr_resnorm_check = true;
        vd::nr_resnorm_fac = 1.5;
        // The norm went from 10 to 20, a growth of 2 against the allowed 1.5.
        nl.resval2_prev = 10.0;
        EXPECT_EQ(nl.divergence_code(), 0);  // growth is tested from the third iteration on
        nl.k = 3;
        EXPECT_EQ(nl.divergence_code(), 9);
        // Comparisons with NaN are false, so a NaN norm passes the growth test and yields 0.
        nl.resval2 = std::nan("");
        EXPECT_EQ(nl.divergence_code(), 0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Relaxation factor:  0.50000E-01 <  0.10000    \n"
              "Relaxation factor greater than 1.0\n"
              "Residual norm:   20.000     >   10.000    \n"
              "Residual norm increased by:   2.0000     >   1.5000    \n");
}

TEST(NewtonLoop, NoIterationAllowedFailsWithCode11) {
    TempDir dir;
    auto r = run_in_child([&] {
        // With no iterations allowed the loop body never runs, so the header is followed directly
        // by the failure message. Code 11 marks the exhausted limit, and reduce_delta drops from 0
        // to -1.
        vd::maxnewt = 0;
        vd::nunk = 1;
        vd::delu = {0.0};
        vd::nr_2norm_restol = vd::nr_max_resnorm = 0.0;
        vd::nr_resnorm_check = false;
        vd::existbc_seepage = vd::existbc_seepagenode = false;
        vd::do_primary_variable_switching = false;
        vd::ilst = 0;
        vd::reduce_delta = 0;
        newton_loop_flow_solve();
        rt::write_line(rt::stdout_unit,
                       std::to_string(vd::nrerror_code) + " " + std::to_string(vd::reduce_delta));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nSummary of nonlinear iteration\n"
              " Iter Relfac          Delval    @Node  @NodePM  NcNode        Resval    @Node  @NodePM  "
              "NcNode Solv  Dom\n"
              " DIVERGENCE: Newton-Raphson maximum number of iterations exceeded\n"
              "11 -1\n");
}

TEST(NewtonReports, TableRowsMessageAndRecords) {
    TempDir dir;
    auto r = run_in_child([&] {
        newton_loop_flow nl = plain_record();
        vd::nr_2norm_restol = 1.0e-3;
        // The record is made again because the tolerance changed after the first construction. A
        // non-zero nr_2norm_restol also brings the Resval2 column into the table.
        nl = newton_loop_flow();
        // plain_record cleared the overland and channel counts; without the layout, unknown 8
        // would not be reported as channel node 1 of the porous medium.
        layout();
        nl.writesummaryheader(rt::stdout_unit);
        // On the first pass the row written is the initial state, iteration 0, with only residual
        // columns filled. Unknown 6 is the second dual node, so its @NodePM is 2.
        vd::first_nliter = true;
        nl.k = 1;
        nl.resval2 = 3.0;
        nl.rmax[0] = -0.25;
        nl.rnode[0] = 6;
        nl.rcount[0] = 2;
        nl.writesummarybody(rt::stdout_unit);
        vd::first_nliter = false;
        // The row for k = 2 describes iteration 1 and reads index 1 of the arrays.
        nl.k = 2;
        nl.w[1] = 0.5;
        nl.dmax[1] = 1.0e5;
        nl.dnode[1] = 8;
        nl.dcount[1] = 3;
        nl.rmax[1] = 0.1;
        nl.rnode[1] = 2;
        nl.rcount[1] = 1;
        nl.siter[1] = 12;
        nl.dflag = "cf";
        nl.rflag = "pm";
        nl.writesummarybody(rt::stdout_unit);
        vd::delnewt = 1.0e-2;
        vd::resnewt = 1.0e-3;
        nl.delval = 1.0e-3;
        // A NaN residual must be reported as FAILED, never as passed.
        nl.resval = std::nan("");
        nl.resval2 = 2.0e-3;
        nl.writeconvmessage(rt::stdout_unit);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "\nSummary of nonlinear iteration\n"
        " Iter Relfac          Delval    @Node  @NodePM  NcNode       Resval2        Resval    @Node  "
        "@NodePM  "
        "NcNode Solv  Dom\n"
        "    0(Initial)     0.000                                  3.0000      -0.25000            6        2"
        "       2\n"
        "    1 0.5000      1.0000E+05        8        1       3    3.0000       0.10000            2        2"
        "       1   12 cf,pm\n"
        " CONVERGENCE: delval  =  1.0000E-03 <  1.0000E-02  (PASSED)\n"
        "              resval  =         NaN >  1.0000E-03  (FAILED)\n"
        "              resval2 =  2.0000E-03 >  1.0000E-03  (FAILED)\n"
        "\n");
}

TEST(NewtonReports, SummaryAndRuntimeRecords) {
    TempDir dir;
    auto r = run_in_child([&] {
        newton_loop_flow nl = plain_record();
        layout();
        // The residual vector has the norm sqrt(9 + 16) = 5, which appears in both files.
        vd::gb = {3.0, 4.0, 0, 0, 0, 0, 0, 0, 0, 0};
        vd::sim_time = 2.5;
        vd::delta = 0.5;
        // The elapsed time printed is 3.25 - 1 = 2.25.
        vd::time_begin = 1.0;
        vd::time_end = 3.25;
        nl.k = 2;
        nl.delval = 1.0e-4;
        nl.resval = 4.0;
        nl.nsolv = 17;
        nl.wall = 12.5;
        nl.pdone = 25.0;
        vd::inewtoninfo = newfileunitmod::getunit();
        rt::open(vd::inewtoninfo, "o.newton_info.dat");
        nl.writenewtoninfo(vd::inewtoninfo);
        vd::iruntimeinfo = newfileunitmod::getunit();
        rt::open(vd::iruntimeinfo, "o.newton_runtime_info.dat");
        vd::ntstep = 3;
        vd::cur_time = 2.0;
        vd::pcent_done = 25.0;
        // The initial record has no update yet, so its node columns and update domain hold -9999.
        vd::first_nliter = true;
        nl.k = 1;
        nl.rmax[0] = 4.0;
        nl.rnode[0] = 2;
        nl.rcount[0] = 2;
        nl.writenewtonruntimeinfo();
        // Unknown 8 is a channel node on porous-medium node 1 (code 5), and unknown 5 a dual node
        // on the same node (code 3); the record ends with these two codes.
        writeruntimeinfo(1, 0.5, -0.125, 8, 1, 5.0, 4.0, 5, 2, 9);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("o.newton_info.dat"),
              " 2.500000000000000E+000   1.0000000000E-004   4.0000000000E+000   5.0000000000E+000         1"
              "   5.0000000000E-001        17           2.25          12.50  25.00\n");
    const std::string head =
        "         3  2.000000000000000E+000 5.000000000000000E-001 2.500000000000000E+000  25.00";
    EXPECT_EQ(
        dir.read("o.newton_runtime_info.dat"),
        head +
            "  0  0.000000000000000E+000  0.000000000000000E+000       -9999      -9999      -9999  "
            "5.000000000000000E+000 4.000000000000000E+000          2          2          2     0 -9999 1\n" +
            head +
            "  1  5.000000000000000E-001 -1.250000000000000E-001           8          1          1  "
            "5.000000000000000E+000 4.000000000000000E+000          5          1          2     9     5 3\n");
}

TEST(PicardLoop, NoIterationAllowedFailsAndCutsTheStep) {
    TempDir dir;
    auto r = run_in_child([&] {
        // A limit of zero skips the iterations altogether, and the failure must still lower
        // reduce_delta so that the caller can retry with a smaller step.
        vd::maxpicard = 0;
        vd::ilst = 0;
        vd::reduce_delta = 0;
        picard_loop_flow();
        rt::write_line(rt::stdout_unit, std::to_string(vd::reduce_delta));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n Picard loop for Non-linear flow\n Picard iteration failed to converge\n-1\n");
}

TEST(RemNegCGlobally, PositiveOffDiagonalsMoveToTheDiagonal) {
    // A full 2 by 2 matrix in compressed rows with 1-based positions: row 1 holds entries 1-2, row
    // 2 entries 3-4, and iadpiv points at the diagonals, 1 and 4. Only entry 2 is a positive
    // off-diagonal; it becomes 0 and the diagonal goes from -2 to -3.
    vd::nunk = 2;
    vd::ia = {1, 3, 5};
    vd::ja = {1, 2, 1, 2};
    vd::iadpiv = {1, 4};
    vd::idbg = 0;
    vd::r = {-2.0, 1.0, -0.5, -3.0};
    rem_neg_c_globally(2);
    EXPECT_DOUBLE_EQ(vd::r(1), -3.0);
    EXPECT_DOUBLE_EQ(vd::r(2), 0.0);
    EXPECT_DOUBLE_EQ(vd::r(3), -0.5);
    EXPECT_DOUBLE_EQ(vd::r(4), -3.0);
    // Nothing positive: nothing changes.
    rem_neg_c_globally(1);
    EXPECT_DOUBLE_EQ(vd::r(1), -3.0);
    EXPECT_DOUBLE_EQ(vd::r(3), -0.5);
}

TEST(NodalFlowError, SignCountsAndZeroOverZero) {
    // The values fit |second| / |first + second|, with 0 / 0 defined as 0.
    EXPECT_DOUBLE_EQ(n_flow_error(2.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(n_flow_error(0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(n_flow_error(0.0, 1.5), 1.0);
    // A residual of -2 (a + P) is an error of 2, not 0.
    EXPECT_DOUBLE_EQ(n_flow_error(1.5, -3.0), 2.0);
    // Here the sum is zero but the numerator is not, so the result stays infinite.
    EXPECT_TRUE(std::isinf(n_flow_error(1.0, -1.0)));
}

TEST(SwitchedUpdate, SaturationClamps) {
    vd::nunk = 4;
    vd::change_prim = {0, 0, 0, 0};
    vd::sat_solve = {1, 1, 1, 0};
    vd::zone_node = {1, 1, 1, 1};
    vd::swr = {0.05};
    vd::hnew = {0.3, 0.9, 0.4, -1.0};
    vd::delu = {-0.3, 0.2, 0.6, 2.0};
    // The limits are tested on the full update, before the factor 0.5. Node 1 would reach 0.3 -
    // 0.3 = 0 and is clamped, although half the step would give 0.15. Node 3 reaches exactly 1 and
    // takes 0.4 + 0.3 = 0.7. Node 4 does not solve for saturation, so it gets the plain damped
    // step, -1 + 1 = 0.
    update_switched_unknowns(0.5);
    EXPECT_DOUBLE_EQ(vd::hnew(1), 0.05 + 1.0e-4);  // reaches 0: just above residual saturation
    EXPECT_DOUBLE_EQ(vd::hnew(2), 1.0);            // beyond 1: clamped
    EXPECT_DOUBLE_EQ(vd::hnew(3), 0.7);            // exactly 1 keeps the relaxed update
    EXPECT_DOUBLE_EQ(vd::hnew(4), 0.0);
}

}  // namespace
}  // namespace tnw
