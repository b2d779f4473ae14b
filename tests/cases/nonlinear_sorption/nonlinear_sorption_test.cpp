// A solute sorbing by a nonlinear isotherm (Langmuir, Freundlich) carried up a saturated column:
// the sorbed mass and the transport balance book the mass the isotherm holds, rho_b S(c) V.
//
// A column of 10 m (z up from the inlet at the bottom, 20 cells of 0.5 m, unit cross-section) of
// conductivity 1 m/d between held heads 0.6 m at the bottom and 0 at the top carries q = 0.06 m/d
// through porosity 0.25: v = 0.24 m/d. The solute enters at c = 1 held at the bottom sheet into a
// column free of it; dispersivity 0.5 m (grid Peclet number 1), bulk density 1, implicit steps.
// - Langmuir: S = Smax a c / (1 + a c), Smax = a = 1; S(1) = 0.5, slope 0.25 at c = 1 (R = 2).
// - Freundlich: the slope the model gives is K c^n with K = 0.25, n = 0.5 (R = 2 at c = 1), so the
//   isotherm is S = K c^(n+1) / (n+1); S(1) = 1/6.
// The solve takes the slope at the start of the step for the retardation (a linearised step); the
// balance books the mass of the isotherm's value. What the run must show:
// - the sorbed-mass file at each output time is rho_b S(c) V of each node, from the concentration
//   file of the same time and the node's volume, to round-off (1e-12 of the largest);
// - the stored mass of the balance (dissolved plus sorbed) is the mass recomputed from the
//   concentration file, sum of (theta c + rho_b S(c)) V, to 1e-9 of it;
// - what is left of each step's balance error is the linearised step's: the step's storage misses
//   rho_b (S(c) - S(c_old) - S'(c_old) (c - c_old)) V, of the order of the step's change of c
//   squared, so against the throughflow of the step it is of first order in the step. Over steps
//   of 4, 2 and 1 d (60 d) the largest relative error of the steps from the first output time
//   (20 d) on must fall at least in proportion to the step at each halving (by 1.8 of 2, for the
//   front's kink on the coarse steps). The first steps are left out: the inlet sheet jumps from 0
//   to 1 in the first step whatever its length, a change of c of order 1 (0.13 of the step's
//   throughflow in the first step of 1 d). Booking the slope times c instead misses a third
//   (Langmuir) of the inflow whatever the step.
// - A column started at c = 0.2: the first step's initial mass is that of the isotherm.
// - A closed batch with both phases decaying, and the decay feeding a stable daughter: the mass the
//   isotherm holds decays at the species' rate, the daughter takes up what the parent loses.
//
// Run alone: ctest -R NonlinearSorption (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kPorosity = 0.25, kQ = 0.06, kK = 1.0;

// The isotherm of the column and its value S(c); below c = 0 (an undershoot) it goes on with its
// slope at 0.
struct Isotherm {
    const char* name;
    bool langmuir;
    double p1, p2;  // Langmuir: capacity, affinity; Freundlich: coefficient and exponent of the slope
    double sorbed(double c) const {
        if (langmuir) return c <= 0.0 ? p1 * p2 * c : p1 * p2 * c / (1.0 + p2 * c);
        return c <= 0.0 ? 0.0 : p1 * std::pow(c, p2 + 1.0) / (p2 + 1.0);
    }
};

const Isotherm kLangmuir{"Langmuir", true, 1.0, 1.0};
const Isotherm kFreundlich{"Freundlich", false, 0.25, 0.5};

struct Column {
    double length = 10.0;
    int cells = 20;
    double al = 0.5;
    double end = 60.0;
    std::vector<double> outputs{20.0, 40.0, 60.0};
    double c0 = 0.0;  // the initial concentration
};

// The balance and result files of one run.
struct ColumnRun {
    std::vector<double> time, stored,
        error_rel;                               // per step: time, "Porous media" + "PM sorbed", "Error rel."
    double initial = 0.0;                        // "Init Mass" of the first step
    std::vector<std::vector<double>> c, sorbed;  // per output time, per node
};

ColumnRun run_column(const Isotherm& iso, const Column& col, double dt) {
    TempDir dir;
    write_case([=] {
        column_model({{col.length, col.cells, kK, 1.0e-6, static_cast<float>(kPorosity)}}, 0.0);
        steps_up_to(col.end, dt, col.outputs);
        Solute s;
        s.al = col.al;
        add_transport({s}, col.c0, {{sheet_nodes(1), 1, 1.0}}, 1.0);
        for (int z = 1; z <= vd::nzones_prop; ++z) {
            if (iso.langmuir) {
                vd::langmuir_capacity(1, z) = iso.p1;
                vd::langmuir_affinity(1, z) = iso.p2;
            } else {
                vd::freundlich_coeff(1, z) = iso.p1;
                vd::freundlich_exp(1, z) = iso.p2;
            }
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(col.cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", kQ * col.length / kK),
                        held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    ColumnRun run;
    const Series raw = read_series("ao.mass_balance_raw.tracer.dat");
    run.time = raw.column("Time");
    const std::vector<double> dissolved = raw.column("Porous media"), sorbed = raw.column("PM sorbed");
    run.error_rel = raw.column("Error rel.");
    const std::vector<double> initial = raw.column("Init Mass");
    if (!initial.empty()) run.initial = initial.front();
    for (std::size_t k = 0; k < dissolved.size() && k < sorbed.size(); ++k)
        run.stored.push_back(dissolved[k] + sorbed[k]);
    const std::size_t nodes = 4u * static_cast<std::size_t>(col.cells + 1);
    for (int k = 1; k <= static_cast<int>(col.outputs.size()); ++k) {
        run.c.push_back(read_concentrations("tracer", k));
        run.sorbed.push_back(read_values("ao.mass_sorbed_pm.tracer." + vd::outputtimeindex(k)));
        EXPECT_EQ(run.c.back().size(), nodes);
        EXPECT_EQ(run.sorbed.back().size(), nodes);
        run.c.back().resize(nodes, 0.0);
        run.sorbed.back().resize(nodes, 0.0);
    }
    return run;
}

// The volume of node j (0-based; four per sheet): a quarter of each cell of the sheets it bounds.
double node_volume(const Column& col, std::size_t j) {
    const std::size_t sheet = j / 4, last = static_cast<std::size_t>(col.cells);
    const double dz = col.length / col.cells;
    return sheet == 0 || sheet == last ? dz / 8.0 : dz / 4.0;
}

// Checks the sorbed-mass files and the stored mass against the concentration files of the run.
void expect_booked_mass(const Isotherm& iso, const Column& col, const ColumnRun& run, double dt,
                        const std::string& what) {
    double file = 0.0, stored = 0.0;
    for (std::size_t k = 0; k < col.outputs.size(); ++k) {
        const double t = col.outputs[k];
        SCOPED_TRACE("t = " + std::to_string(t));
        double largest = 0.0, worst = 0.0, mass = 0.0;
        for (std::size_t j = 0; j < run.c[k].size(); ++j) {
            const double v = node_volume(col, j), s = iso.sorbed(run.c[k][j]) * v;
            largest = std::max(largest, std::fabs(s));
            worst = std::max(worst, std::fabs(run.sorbed[k][j] - s));
            mass += (kPorosity * run.c[k][j] + iso.sorbed(run.c[k][j])) * v;
        }
        EXPECT_LE(worst, 1e-12 * largest) << "largest sorbed mass of a node " << largest;
        const std::size_t step = static_cast<std::size_t>(std::lround(t / dt)) - 1;
        ASSERT_LT(step, run.stored.size());
        EXPECT_NEAR(run.time[step], t, 1e-9 * t);
        EXPECT_NEAR(run.stored[step], mass, 1e-9 * mass);
        file = std::max(file, worst / largest);
        stored = std::max(stored, std::fabs(run.stored[step] - mass) / mass);
    }
    verify_row("Nonlinear sorption column", what + ": sorbed mass file against rho_b S(c) V", file, 1e-12);
    verify_row("Nonlinear sorption column", what + ": stored mass of the balance against the concentrations",
               stored, 1e-9);
}

// The largest relative balance error of the steps from time `from` on.
double late_error(const ColumnRun& run, double from) {
    double e = 0.0;
    for (std::size_t k = 0; k < run.error_rel.size() && k < run.time.size(); ++k)
        if (run.time[k] >= from * (1.0 - 1e-12)) e = std::max(e, std::fabs(run.error_rel[k]));
    return e;
}

// Runs the column with each isotherm and each step, checks the booked masses, and the fall of the
// balance error of the late steps (from the first output time on) at each halving of the step.
void expect_refinement(const Column& col, const std::vector<double>& steps, const std::string& model,
                       bool resolved = true) {
    for (const Isotherm& iso : {kLangmuir, kFreundlich}) {
        SCOPED_TRACE(std::string(iso.name) + ", " + model);
        std::vector<double> errors;
        for (double dt : steps) {
            const ColumnRun run = run_column(iso, col, dt);
            ASSERT_EQ(run.stored.size(), static_cast<std::size_t>(std::lround(col.end / dt)));
            char what[160];
            std::snprintf(what, sizeof what, "%s, %s, steps of %g d", iso.name, model.c_str(), dt);
            SCOPED_TRACE(what);
            expect_booked_mass(iso, col, run, dt, what);
            errors.push_back(late_error(run, col.outputs.front()));
            std::printf("%s: largest Error rel. from t = %g d: %.4g, at the end %.4g\n", what,
                        col.outputs.front(), errors.back(),
                        run.error_rel.empty() ? 0.0 : run.error_rel.back());
        }
        for (std::size_t k = 1; resolved && k < errors.size(); ++k) {
            EXPECT_GE(errors[k - 1] / errors[k], 1.8)
                << "largest relative error of the late steps " << errors[k - 1] << ", then " << errors[k]
                << " on halving the step";
            verify_ratio("Nonlinear sorption column",
                         std::string(iso.name) + ", " + model + ": late balance error on halving the step (" +
                             std::to_string(k) + ")",
                         errors[k - 1] / errors[k], 1.8);
        }
    }
}

TEST(NonlinearSorption, BalanceBooksTheIsothermsMassAndClosesAsTheStepShrinks) {
    expect_refinement(Column{}, {4.0, 2.0, 1.0}, "10 m column");
    if (!verify_fine()) return;
    // The fine version: a column of 600 m over 6000 d (the front of the Langmuir solute at about
    // 480 m), steps of 20 d down to 2.5 d; it prints the sizes of the late balance errors. The
    // Langmuir front moves 1.6 m (3 cells) in a step of 20 d: the longer steps cross it with changes
    // of c of order 1, short of the range where the error falls in proportion to the step.
    Column col;
    col.length = 600.0;
    col.cells = 1200;
    col.end = 6000.0;
    col.outputs = {2000.0, 4000.0, 6000.0};
    expect_refinement(col, {20.0, 10.0, 5.0, 2.5}, "600 m column", false);
}

// A column started at c = 0.2 (the inlet held at 1 from the start): the initial mass of the first
// step's balance is that of the isotherm at 0.2 in every node but the inlet sheet's, to 1e-9.
TEST(NonlinearSorption, InitialMassIsTheIsotherms) {
    Column col;
    col.c0 = 0.2;
    col.end = 20.0;
    col.outputs = {20.0};
    for (const Isotherm& iso : {kLangmuir, kFreundlich}) {
        SCOPED_TRACE(iso.name);
        const ColumnRun run = run_column(iso, col, 4.0);
        double mass = 0.0;
        for (std::size_t j = 0; j < 4u * static_cast<std::size_t>(col.cells + 1); ++j) {
            const double c = j < 4 ? 1.0 : col.c0;
            mass += (kPorosity * c + iso.sorbed(c)) * node_volume(col, j);
        }
        EXPECT_NEAR(run.initial, mass, 1e-9 * mass);
        verify_row("Nonlinear sorption column",
                   std::string(iso.name) + ": initial mass against the isotherm's",
                   std::fabs(run.initial - mass) / mass, 1e-9);
    }
}

// A closed batch: the column of 2 m (4 cells) between equal held heads, the parent started at c = 1
// and decaying at lambda = 0.01 /d in both phases, its decay feeding (fraction 1) a daughter that
// sorbs linearly (Kd 0.25, R = 2) and does not decay; implicit steps of 1 d to 100 d, under finite
// elements and upstream control volumes. The parent's mass m = (theta c + rho_b S(c)) V obeys
// dm/dt = -lambda m: m = m0 exp(-lambda t), the daughter's m0 (1 - exp(-lambda t)). Taking the
// slope for the secant would decay the sorbed phase at lambda d ln S / d ln c (Langmuir at c = 1:
// lambda / 2; Freundlich with slope exponent 0.5: 1.5 lambda), the parent's mass after 100 d 1.31
// and 0.85 times m0 exp(-lambda t).
// Tolerance, from the first-order step: the implicit step of dm/dt = -lambda m errs by
// lambda dt lambda t / 2 of m; the step's linearised storage misses rho_b S'' dc^2 / 2 with
// dc = lambda dt m / m' a step, in all (lambda dt lambda t / 2) max |m'' m / m'^2| of m, with
// max |m'' m / m'^2| = 0.75 (Langmuir) and 0.21 (Freundlich) for c in [e^-1, 1]. So the parent
// within lambda dt lambda t of m0 exp(-lambda t). The daughter takes up what the parent decays at
// the parent's new concentration, where the parent's solve took its secant at the old one: besides
// the parent's error a lag of at most (lambda dt lambda t / 2) max |(m' - m / c) / m'| (0.5
// Langmuir, 0.17 Freundlich) of m0: the daughter within 1.5 lambda dt lambda t of m0.
TEST(NonlinearSorption, BatchDecaysTheIsothermsMassAtTheSpeciesRate) {
    constexpr double lambda = 0.01, dt = 1.0, end = 100.0, length = 2.0;
    constexpr int cells = 4;
    for (const bool cv : {false, true})
        for (const Isotherm& iso : {kLangmuir, kFreundlich}) {
            const std::string what = std::string(iso.name) + (cv ? ", control volumes" : ", finite elements");
            SCOPED_TRACE(what);
            TempDir dir;
            write_case([=] {
                column_model({{length, cells, kK, 1.0e-6, static_cast<float>(kPorosity)}}, 0.0);
                steps_up_to(end, dt, {50.0, end});
                Solute parent, daughter;
                parent.name = "parent";
                parent.decay = lambda;
                daughter.name = "daughter";
                daughter.kd = 0.25;
                daughter.parents = {{1, 1.0}};
                add_transport({parent, daughter}, 1.0, {}, 1.0);
                for (int u = 1; u <= vd::nunk; ++u) vd::cold(vd::nunk + u) = vd::cnew(vd::nunk + u) = 0.0;
                vd::langmuir_pm(1) = iso.langmuir ? 1 : 0;
                vd::freundlich_pm(1) = iso.langmuir ? 0 : 1;
                for (int z = 1; z <= vd::nzones_prop; ++z) {
                    (iso.langmuir ? vd::langmuir_capacity : vd::freundlich_coeff)(1, z) = iso.p1;
                    (iso.langmuir ? vd::langmuir_affinity : vd::freundlich_exp)(1, z) = iso.p2;
                }
                vd::cvolume = vd::upstrvel = cv;
                CaseModel m;
                m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
                m.conditions = {held_condition("bottom", 1, "bottom", 0.0),
                                held_condition("top", 1, "top", 0.0)};
                return m;
            });
            const ChildResult r = run_program(TNW_BINARY);
            ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
            const double m0 = length * (kPorosity + iso.sorbed(1.0));
            const Series p = read_series("ao.mass_balance_raw.parent.dat"),
                         d = read_series("ao.mass_balance_raw.daughter.dat");
            const std::vector<double> time = p.column("Time"), pw = p.column("Porous media"),
                                      ps = p.column("PM sorbed"), dw = d.column("Porous media"),
                                      ds = d.column("PM sorbed"), initial = p.column("Init Mass");
            ASSERT_EQ(time.size(), static_cast<std::size_t>(end / dt));
            ASSERT_TRUE(pw.size() == time.size() && ps.size() == time.size() && dw.size() == time.size() &&
                        ds.size() == time.size());
            ASSERT_FALSE(initial.empty());
            EXPECT_NEAR(initial.front(), m0, 1e-9 * m0);
            double parent_worst = 0.0, daughter_worst = 0.0;
            for (std::size_t k = 0; k < time.size(); ++k) {
                const double t = time[k], decayed = std::exp(-lambda * t),
                             tolerance = lambda * dt * lambda * t;
                const double parent_error = (pw[k] + ps[k]) / (m0 * decayed) - 1.0;
                const double daughter_error = (dw[k] + ds[k] - m0 * (1.0 - decayed)) / m0;
                EXPECT_LE(std::fabs(parent_error), tolerance) << "parent at t = " << t;
                EXPECT_LE(std::fabs(daughter_error), 1.5 * tolerance) << "daughter at t = " << t;
                parent_worst = std::max(parent_worst, std::fabs(parent_error) / tolerance);
                daughter_worst = std::max(daughter_worst, std::fabs(daughter_error) / (1.5 * tolerance));
            }
            std::printf("%s: parent's mass at %g d: %.5g of m0 exp(-lambda t)\n", what.c_str(), end,
                        (pw.back() + ps.back()) / (m0 * std::exp(-lambda * end)));
            verify_row("Nonlinear sorption batch", what + ": parent's mass error over its tolerance",
                       parent_worst, 1.0);
            verify_row("Nonlinear sorption batch", what + ": daughter's mass error over its tolerance",
                       daughter_worst, 1.0);
        }
}

}  // namespace
}  // namespace tnw
