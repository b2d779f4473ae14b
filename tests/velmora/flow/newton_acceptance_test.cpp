// When the Newton loop may accept a step: from iteration minnewt + 2 on, so that with minnewt 0 a
// step converges at the earliest after one update, and with minnewt -1 in the first iteration
// (before any solve) when the change test holds there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using namespace testing;

// The rows of the iteration table of the first step's Newton loop in the screen output.
int iteration_rows(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    bool table = false;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.find(" Iter Relfac") == 0) {
            table = true;
            continue;
        }
        if (!table) continue;
        std::istringstream l(line);
        int k = -1;
        // Rows are numbered from 0 (the initial state's row).
        if (l >> k && k == rows)
            ++rows;
        else if (rows > 0 && line.find("CONVERGENCE") != std::string::npos)
            break;
    }
    return rows;
}

// The curved column above, written with the loop's limits and the relaxation factor of every
// update.
void write_curved_column(int minnewt, int maxnewt, double delnewt, int solver_iterations,
                         double relaxation = 1.0) {
    write_case([=] {
        column_model({{2.0, 4, 1.0e-4, 1.0e-4}}, 10.0, 3);
        for (int j = 1; j <= 3; ++j) {
            vd::pstab_pw(j, 1) = j - 3.0;
            vd::pstab_sw(j, 1) = vd::sktab_sw(j, 1) = j == 1 ? 0.5 : 1.0;
            vd::sktab_krw(j, 1) = j == 1 ? 0.1 : 1.0;
        }
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = 10.0 + 0.1 * vd::z(n) * vd::z(n);
        even_steps(1, 0.1);
        vd::minnewt = minnewt;
        vd::maxnewt = maxnewt;
        vd::newtondualconvcheck = false;
        vd::delnewt = delnewt;
        vd::resnewt = 0.0;
        vd::under_rel = relaxation;
        if (solver_iterations > 0) {
            // A tolerance that no solve reaches within its iterations.
            vd::maxfit = solver_iterations;
            vd::restol = vd::resreltol = 1.0e-300;
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("bottom", 1, "bottom", 10.0)};
        return m;
    });
}

// A linear solve that fails in the last allowed iteration ends the loop on its iteration limit
// (code 11), not on the solve's status, which only the next iteration would test.
TEST(NewtonAcceptance, AFailedSolveInTheLastIterationGivesTheIterationLimit) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    // The solver may take one iteration towards an unreachable tolerance: every solve fails. With one Newton
    // iteration the loop ends on its limit; with two, the second finds the first solve failed (code 4).
    for (const auto& [maxnewt, code] : {std::pair{1, 11}, std::pair{2, 4}}) {
        TempDir dir;
        write_curved_column(0, maxnewt, -1.0, 1);
        const ChildResult r = run_in_child([] {
            solve_and_balance_first_step();
            rt::write_line(rt::stdout_unit, "code " + std::to_string(vd::nrerror_code));
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_NE(r.out.find("code " + std::to_string(code) + "\n"), std::string::npos) << maxnewt << "\n"
                                                                                        << r.out;
    }
}

TEST(NewtonAcceptance, FromIterationMinnewtPlusTwo) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const struct {
        int minnewt;
        int rows;
    } cases[] = {{-1, 1}, {0, 2}, {3, 5}};  // rows of the table: iterations 1 .. minnewt + 2
    for (const auto& c : cases) {
        TempDir dir;
        // A saturated column whose initial heads curve (h = 10 + z^2 / 10, so that the first
        // residual is not zero), held at 10 at its bottom, run as a variably saturated model whose
        // every head is above the entry pressure, with a change test that always holds: the step
        // is accepted in the first iteration allowed. The updates are halved, so that each
        // lowers the residual of the linear equations by half (full updates would solve them
        // at once and leave a residual of round-off, which may grow from one iteration to the
        // next).
        write_curved_column(c.minnewt, 20, 1.0e30, 0, 0.5);
        const ChildResult r = run_in_child([] {
            if (!solve_and_balance_first_step()) rt::write_line(rt::stdout_unit, "step cut");
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("step cut"), std::string::npos) << r.out;
        EXPECT_EQ(iteration_rows(r.out), c.rows) << "minnewt " << c.minnewt << "\n" << r.out;
    }
}

}  // namespace
}  // namespace tnw
