// The Newton system of the box with every flow domain (tests/support/domainsbox.h) against finite
// differences of its residual: every entry of the assembled matrix, and every derivative of the
// residual the matrix leaves out, matches the one-sided difference quotients of the residual on
// one side or the other (a kink of an upstream choice or of a floor lies between them) within
// their error, estimated from two step sizes. Two states: the start of a run, with the top sheet
// unsaturated under a dry surface and a dry channel, and a wet surface, with a few centimetres of
// water over a top sheet near zero pressure head, so that water crosses the ground both ways and
// the channel on the top sheet's unknowns is wet at some nodes and dry at others. The entries
// are gathered by the pair of domains they couple, and each pair must be met.
//
// The friction laws of the overland, channel and pipe flow are held away from their slope
// dependence (a gradient floor above the box's gradients): the box's well stands nearly at rest,
// where the gradient floors of its friction law lie within the box's Newton increment, so the
// one-sided difference there is that of the floor's corner. The element tests check the slope
// terms of the Jacobian against the residual.
//
// Run alone: ctest -R NewtonJacobian (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/etzone.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/flow/newton_loop_flow.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSheets = 5;
constexpr int kTargets = 4;
constexpr double kDt = 10.0;

t::CaseModel small_box() {
    t::stirred_every_domain_box(kWaterTable, kSheets, kTargets, kDt, {kTargets * kDt});
    return {};
}

// The pairs of domains whose couplings the box holds; "channel" is the porous-medium unknowns
// that the channel's elements take (the channel shares them), "wall" the duplicates of the nodes
// of the cut-off wall.
const std::vector<std::string> kPairs = {"porous medium - porous medium",
                                         "channel - channel",
                                         "channel - porous medium",
                                         "channel - dual",
                                         "channel - overland",
                                         "channel - wall",
                                         "channel - well",
                                         "dual - dual",
                                         "dual - porous medium",
                                         "dual - overland",
                                         "dual - wall",
                                         "overland - overland",
                                         "overland - porous medium",
                                         "overland - wall",
                                         "fracture - fracture",
                                         "fracture - porous medium",
                                         "porous medium - well",
                                         "well - well",
                                         "porous medium - tile",
                                         "tile - tile",
                                         "porous medium - wall",
                                         "wall - wall"};

std::set<int> channel_unknowns() {
    std::set<int> s;
    for (int e = 1; e <= vd::channe; ++e)
        for (int a = 1; a <= 2; ++a) s.insert(vd::pmchanlink(vd::chanin(a, e)));
    return s;
}

std::string domain(int u, const std::set<int>& channel) {
    if (channel.count(u)) return "channel";
    if (u <= vd::nn) return "porous medium";
    const std::string f = unknowntodomainflag(u);
    if (f == "dc") return "dual";
    if (f == "of") return "overland";
    if (f == "df") return "fracture";
    if (f == "wf") return "well";
    if (f == "tf") return "tile";
    return "wall";
}

std::string pair_of(int i, int j, const std::set<int>& channel) {
    std::string a = domain(i, channel), b = domain(j, channel);
    if (b < a) std::swap(a, b);
    return a + " - " + b;
}

double matrix_entry(int i, int j) {
    for (int k = vd::ia(i); k < vd::ia(i + 1); ++k)
        if (vd::ja(k) == j) return vd::r(k);
    return 0.0;
}

// The residual of the Newton system (minus its right-hand side) at the current heads.
std::vector<double> residual() {
    set_matrix_flow();
    std::vector<double> f(static_cast<std::size_t>(vd::nunk) + 1);
    for (int i = 1; i <= vd::nunk; ++i) f[static_cast<std::size_t>(i)] = -vd::gb(i);
    return f;
}

void spread(int first, int last, double amount, double rate) {
    for (int k = first; k <= last; ++k) vd::hnew(k) += amount * std::sin(rate * k);
}

// The buried domains other than the porous medium spread off the water table (no two partners at
// equal heads, where an exchange turns its upstream choice).
void start_of_run() {
    spread(vd::dual_s, vd::dual_e, 0.2, 0.6);
    spread(vd::frac_s, vd::frac_e, 0.2, 0.8);
    spread(vd::wellstartnunk, vd::wellendnunk, 0.2, 0.9);
    spread(vd::tilestartnunk, vd::tileendnunk, 0.2, 0.7);
}

void wet_surface() {
    start_of_run();
    const int sheet = vd::nn / kSheets;
    for (int k = vd::nn - sheet + 1; k <= vd::nn; ++k) vd::hnew(k) = 0.05 * std::sin(2.3 * k);
    for (int k = vd::olf_s; k <= vd::olf_e; ++k) vd::hnew(k) = 0.01 + 0.04 * std::fabs(std::sin(1.1 * k));
}

struct State {
    const char* name;
    void (*set)();
};

// In a child: sets the box up as a run does, puts it in each state and prints, per pair of
// domains, the count of nonzero derivatives checked and every entry that disagrees.
void check_in_child() {
    t::set_up_first_step();
    vd::newtonsolve = true;
    vd::first_nliter = true;
    if (vd::scalejacobianeps) scalejacobianepsilon();
    vd::min_elem_eslope = 10.0;
    const std::set<int> channel = channel_unknowns();
    const State states[] = {{"start of the run", start_of_run}, {"wet surface", wet_surface}};
    const std::vector<double> start(vd::hnew.data(), vd::hnew.data() + vd::hnew.size());
    std::map<std::string, int> checked;
    std::ostringstream out;
    for (const State& s : states) {
        std::copy(start.begin(), start.end(), vd::hnew.data());
        s.set();
        const int n = vd::nunk;
        const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * (n + 1) + j; };
        const std::vector<double> f0 = residual();
        std::vector<double> jac(at(n, n) + 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) jac[at(i, j)] = matrix_entry(i, j);
        // Forward and backward quotients, with steps 1e-4 and 1e-6.
        const double steps[2] = {1e-4, 1e-6};
        std::vector<double> fwd[2], bwd[2];
        for (int k = 0; k < 2; ++k) fwd[k].assign(at(n, n) + 1, 0.0), bwd[k].assign(at(n, n) + 1, 0.0);
        for (int j = 1; j <= n; ++j) {
            const double h = vd::hnew(j);
            for (int k = 0; k < 2; ++k) {
                vd::hnew(j) = h + steps[k];
                const std::vector<double> fp = residual();
                vd::hnew(j) = h - steps[k];
                const std::vector<double> fm = residual();
                for (int i = 1; i <= n; ++i) {
                    fwd[k][at(i, j)] =
                        (fp[static_cast<std::size_t>(i)] - f0[static_cast<std::size_t>(i)]) / steps[k];
                    bwd[k][at(i, j)] =
                        (f0[static_cast<std::size_t>(i)] - fm[static_cast<std::size_t>(i)]) / steps[k];
                }
            }
            vd::hnew(j) = h;
        }
        for (int i = 1; i <= n; ++i) {
            // Round-off of the quotients: a small part of the row's largest derivative.
            double row = 0.0;
            for (int j = 1; j <= n; ++j)
                row = std::max({row, std::fabs(jac[at(i, j)]), std::fabs(fwd[1][at(i, j)])});
            for (int j = 1; j <= n; ++j) {
                const std::size_t p = at(i, j);
                const double a = jac[p];
                if (a == 0.0 && fwd[1][p] == 0.0 && bwd[1][p] == 0.0) continue;
                const std::string pair = pair_of(i, j, channel);
                ++checked[pair];
                auto matches = [&](const std::vector<double>* q) {
                    const double error = std::fabs(q[0][p] - q[1][p]) + 1e-7 * row;
                    return std::fabs(a - q[1][p]) <= 10.0 * error;
                };
                if (matches(fwd) || matches(bwd)) continue;
                char line[320];
                std::snprintf(line, sizeof line,
                              "%s: %s: row %d (pm node %d), column %d (pm node %d): matrix %.6e, "
                              "quotients forward %.6e, backward %.6e\n",
                              s.name, pair.c_str(), i, unknowntopmnode(i), j, unknowntopmnode(j), a,
                              fwd[1][p], bwd[1][p]);
                out << "mismatch " << line;
            }
        }
    }
    for (const auto& [pair, count] : checked) out << "checked " << pair << ": " << count << "\n";
    std::fputs(out.str().c_str(), stdout);
}

TEST(NewtonJacobian, EveryEntryMatchesTheResidualsDifferenceQuotients) {
    t::TempDir dir;
    t::write_case(small_box);
    const t::ChildResult r = t::run_in_child(check_in_child);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    std::istringstream in(r.out);
    std::map<std::string, int> checked;
    std::string mismatches;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("mismatch ", 0) == 0) mismatches += line.substr(9) + "\n";
        if (line.rfind("checked ", 0) == 0) {
            const std::size_t colon = line.rfind(": ");
            checked[line.substr(8, colon - 8)] = std::stoi(line.substr(colon + 2));
        }
    }
    EXPECT_EQ(mismatches, "");
    for (const std::string& pair : kPairs)
        EXPECT_GT(checked[pair], 0) << "no derivative of " << pair << " checked";
    for (const auto& [pair, count] : checked)
        EXPECT_NE(std::find(kPairs.begin(), kPairs.end(), pair), kPairs.end()) << "unexpected pair " << pair;
}

// The box run over its 40 s with the step control on: its Newton iterations settle in every step
// (a dry channel node whose Jacobian held the storage of a wet one kept its residual for a hundred
// iterations and cut the steps eleven times).
TEST(NewtonJacobian, TheBoxRunsWithoutCuts) {
    t::TempDir dir;
    t::write_case(small_box);
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos);
    EXPECT_EQ(r.out.find("DIVERGENCE"), std::string::npos)
        << "a Newton iteration failed and the step was cut";
}

// Rain starting on the box with a dry surface, the water table 0.6 m below the ground, with a
// seepage face on a side, potential evapotranspiration on the land and the channel (with unknowns
// of its own, dry) ending in a critical-depth outlet; a dry surface passes no water down. The rain,
// less than the soil below takes, keeps the surface a little above its smallest depth, and the
// first step must converge without a cut: the downward exchange switched from nothing to its full
// conductance at the smallest depth, so that the Newton iteration of such a node flipped it
// between iterations (a two-cycle, cut and cut again), and the dry channel's rows held a zero
// diagonal (a fatally small pivot).
TEST(NewtonJacobian, RainOnADrySurfaceConvergesInTheFirstStep) {
    t::TempDir dir;
    t::write_case([] {
        t::every_domain_box(3.4, kSheets, 1);
        vd::grav = 9.81;
        vd::nts = 1;
        vd::target_time.allocate(1);
        vd::target_time(1) = kDt;
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = kDt;
        std::vector<std::pair<int, int>> land;
        std::vector<std::pair<int, double>> roots, evaporation;
        for (int e = vd::ne - vd::ne2d + 1; e <= vd::ne; ++e) {
            land.push_back({e, 2});
            evaporation.push_back({e, 1.0});
            roots.push_back({e, 0.5});
            roots.push_back({e - vd::ne2d, 0.5});
        }
        t::writefaceset("a", "land", land);
        t::one_et_zone(0.0, 2.0, roots, evaporation);
        t::CaseModel m;
        m.nodesets = {{"face", {9, 18, 27}}, {"outlet", {vd::chanpmlink(vd::chanpmlink.size())}}};
        t::BcCondition rain = t::held_condition("rain", 12, "land", 1.0e-4),
                       outlet = t::held_condition("outlet", 23, "outlet", 0.0);
        rain.domain = 4, outlet.domain = 5;
        m.conditions = {t::held_condition("seep", 4, "face", 0.0), rain,
                        t::held_condition("pet", 22, "land", 1.0e-3), outlet};
        return m;
    });
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos);
    EXPECT_EQ(r.out.find("DIVERGENCE"), std::string::npos)
        << "a Newton iteration failed and the step was cut";
    const t::Series balance = t::read_series("ao.water_balance.dat");
    ASSERT_EQ(balance.rows.size(), 1u);
}

}  // namespace
}  // namespace tnw
