// A three-member decay chain (parent, daughter, granddaughter), each member sorbing on its own,
// in a batch without flow and held at the inlet of a column.
//
// Chain 1 -> 2 -> 3 with decay constants 0.5, 0.3, 0.1 (both phases decay), a fraction 1 of the
// parent's decay and 0.8 of the daughter's turning into the next member, retardation factors
// R = 1 + Kd rho_b / porosity of 2, 3 and 1.5 (porosity 0.3, bulk density 1). With every phase
// decaying, the total amount of member i per unit of water, M_i = R_i c_i, follows
//   dM_i/dt = -lambda_i M_i + a_i lambda_(i-1) M_(i-1),
// whose solution for distinct decay constants is Bateman's (the sum over every member i <= n that
// holds an amount at the start):
//   M_n(t) = sum_i M_i(0) prod_(k=i+1..n) (a_k lambda_(k-1))
//            sum_(j=i..n) exp(-lambda_j t) / prod_(p=i..n, p != j) (lambda_p - lambda_j),
// and c_n = M_n / R_n. Source: Bateman's solution of first-order decay chains.
//
// Run alone: ctest -R DecayChain (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kMembers = 3;
constexpr double kPorosity = 0.3;
const double kLambda[kMembers] = {0.5, 0.3, 0.1};
const double kFraction[kMembers] = {0.0, 1.0, 0.8};  // of the member before's decay
const char* const kNames[kMembers] = {"parent", "daughter", "granddaughter"};

// Concentration of member n (0-based) at time t of the chain started at concentrations c0 with
// retardation factors r.
double bateman(int n, double t, const std::vector<double>& c0, const std::vector<double>& r) {
    double m = 0.0;
    for (int i = 0; i <= n; ++i) {
        double coefficient = r[static_cast<std::size_t>(i)] * c0[static_cast<std::size_t>(i)];
        for (int k = i + 1; k <= n; ++k) coefficient *= kFraction[k] * kLambda[k - 1];
        double sum = 0.0;
        for (int j = i; j <= n; ++j) {
            double denominator = 1.0;
            for (int p = i; p <= n; ++p)
                if (p != j) denominator *= kLambda[p] - kLambda[j];
            sum += std::exp(-kLambda[j] * t) / denominator;
        }
        m += coefficient * sum;
    }
    return m / r[static_cast<std::size_t>(n)];
}

std::vector<Solute> chain(const std::vector<double>& retardation) {
    std::vector<Solute> s(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        s[static_cast<std::size_t>(i)].name = kNames[i];
        s[static_cast<std::size_t>(i)].al = 0.1;
        s[static_cast<std::size_t>(i)].decay = kLambda[i];
        s[static_cast<std::size_t>(i)].kd = (retardation[static_cast<std::size_t>(i)] - 1.0) * kPorosity;
        if (i > 0) s[static_cast<std::size_t>(i)].parents = {{i, kFraction[i]}};
    }
    return s;
}

// A column of the given cells and length between heads dh (bottom) and 0 (top), conductivity 1,
// steps of dt to the last output time.
void write_chain(int cells, double length, double dt, double dh, const std::vector<double>& outputs,
                 const std::vector<double>& retardation, const std::vector<double>& c0, bool inlet) {
    write_case([=] {
        column_model({{length, cells, 1.0, 1.0e-6, static_cast<float>(kPorosity)}}, 0.0);
        steps_up_to(outputs.back(), dt, outputs);
        std::vector<FixedConcentration> fixed;
        if (inlet) fixed.push_back({sheet_nodes(1), 1, c0[0]});
        add_transport(chain(retardation), 0.0, fixed, 0.5);
        for (int i = 0; i < kMembers; ++i) {
            const double c = inlet ? 0.0 : c0[static_cast<std::size_t>(i)];
            for (int u = 1; u <= vd::nunk; ++u) vd::cold(i * vd::nunk + u) = vd::cnew(i * vd::nunk + u) = c;
            if (inlet) vd::conc_bc1(1, 1, i + 1) = c0[static_cast<std::size_t>(i)];
        }
        // The inlet's values follow the chain's decay at the source.
        vd::ibat = inlet ? 1 : 0;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", dh), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
}

// Runs the chain model written in the working folder, checks each member's balance and returns,
// per member, the largest difference of the first `nodes` node values (all when 0) at the output
// times from exact(member, time); the curves of the first node go to the plots of case_name.
std::vector<double> member_errors(const std::vector<double>& outputs, double dt, std::size_t nodes,
                                  const std::function<double(int, double)>& exact, const char* case_name) {
    const ChildResult run = run_program(TNW_BINARY);
    EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    const int steps = static_cast<int>(std::lround(outputs.back() / dt));
    std::vector<double> errors(kMembers, 1e30);
    for (int i = 0; i < kMembers; ++i) {
        SCOPED_TRACE(kNames[i]);
        expect_transport_balance(kNames[i], steps, dt);
        double worst = 0.0;
        std::vector<double> computed, reference;
        for (int k = 1; k <= static_cast<int>(outputs.size()); ++k) {
            const double e = exact(i, outputs[static_cast<std::size_t>(k - 1)]);
            const std::vector<double> c = read_concentrations(kNames[i], k);
            EXPECT_GE(c.size(), std::max<std::size_t>(nodes, 1));
            if (c.size() < std::max<std::size_t>(nodes, 1)) return errors;
            for (std::size_t j = 0; j < (nodes == 0 ? c.size() : nodes); ++j)
                worst = std::max(worst, std::fabs(c[j] - e));
            computed.push_back(c.front()), reference.push_back(e);
        }
        errors[static_cast<std::size_t>(i)] = worst;
        verify_curve(case_name, kNames[i], "time t (d)", "concentration (c_parent(0))", outputs, computed,
                     reference);
    }
    return errors;
}

// Output times every `step` from `first` (one step when 0) to `last`.
std::vector<double> every(double step, double last, double first = 0.0) {
    std::vector<double> t;
    for (double s = first > 0.0 ? first : step; s <= last + 1e-9; s += step) t.push_back(s);
    return t;
}

// Batch: parent at 1, daughter at 0.2, granddaughter at 0 at the start, no flow, results every 0.5
// up to t = 8.
// Tolerance: Crank-Nicolson steps of dt = 0.02 (lambda dt <= 0.01) err in each member's rate by
// (lambda dt)^2 / 12 < 1e-5 of it, integrated over lambda t <= 4: 1e-5 c_parent(0) on every member.
// The fine version (scripts/verify) halves the step: the error falls by more than 3 (second order).
std::vector<double> batch_errors(double dt) {
    TempDir dir;
    const std::vector<double> r{2.0, 3.0, 1.5}, c0{1.0, 0.2, 0.0}, outputs = every(0.5, 8.0);
    write_chain(2, 1.0, dt, 0.0, outputs, r, c0, false);
    return member_errors(
        outputs, dt, 0, [&](int i, double t) { return bateman(i, t, c0, r); },
        dt == 0.02 ? "decay chain, batch" : "decay chain, batch, dt 0.01");
}

TEST(DecayChain, BatchWithSorptionFollowsBatemansEquations) {
    const std::vector<double> coarse = batch_errors(0.02);
    const std::vector<double> fine = verify_fine() ? batch_errors(0.01) : std::vector<double>{};
    for (int i = 0; i < kMembers; ++i) {
        SCOPED_TRACE(kNames[i]);
        const double worst = coarse[static_cast<std::size_t>(i)];
        EXPECT_LT(worst, 1e-5);
        verify_row("decay chain, batch", std::string(kNames[i]) + ": error (c_parent(0))", worst, 1e-5);
        if (fine.empty()) continue;
        const double f = fine[static_cast<std::size_t>(i)];
        EXPECT_GT(worst / f, 3.0) << "error " << worst << " at dt 0.02, " << f << " at 0.01";
        verify_row("decay chain, batch", std::string(kNames[i]) + ": error at dt 0.02 over 0.01, against 3",
                   3.0 / (worst / f), 1.0);
    }
}

// Inlet: the bottom sheet of a column carrying water at v = 1 is held at the chain's source, parent
// at 1 and its products at 0 at the start. The source decays on its own (no sorption there), and
// each step holds the inlet at the source's values halfway through the step: Bateman's equations
// with R = 1 at t - dt / 2. Tolerance: the source values come from a numerical inversion of the
// chain's Laplace transform in single precision whose discretisation error is set to 1e-4 of the
// values' scale: 1e-3 c_parent(0). Neither spacing nor step enters that inversion, so the case has
// no fine version.
TEST(DecayChain, InletConditionFollowsTheSourcesOwnDecay) {
    TempDir dir;
    const std::vector<double> r{2.0, 3.0, 1.5}, c0{1.0, 0.0, 0.0}, outputs = every(0.25, 4.0, 0.5);
    const double dt = 0.05;
    write_chain(20, 2.0, dt, 0.3 * 2.0, outputs, r, c0, true);
    const std::vector<double> source(kMembers, 1.0);
    const std::vector<double> errors = member_errors(
        outputs, dt, 4, [&](int i, double t) { return bateman(i, t - 0.5 * dt, c0, source); },
        "decay chain, inlet");
    for (int i = 0; i < kMembers; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_LT(errors[static_cast<std::size_t>(i)], 1e-3);
        verify_row("decay chain, inlet", std::string(kNames[i]) + ": error (c_parent(0))",
                   errors[static_cast<std::size_t>(i)], 1e-3);
    }
}

}  // namespace
}  // namespace tnw
