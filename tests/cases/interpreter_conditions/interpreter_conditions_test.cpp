// The interpreted boundary fluxes of the rate-type, head-dependent, surface-outflow and reservoir
// conditions against the fluid balance of the same step.
//
// A saturated column of five blocks (5 m, K = 1e-4 m/s) with its head held at 10 m at the bottom
// and, on its top nodes or its top face, one condition of the kind under test; for the surface
// outflow, an overland plane of 3 x 4 nodes sloping at 0.01 towards its outlet edge over a base
// that takes no water, fed at its upper edge. After the first step, solved and balanced by the
// program's own set-up (in a child) and then interpreted, the positive and negative node fluxes
// that the interpreter books for the condition, over every domain, sum to the inflow and the
// outflow that the fluid balance computes for it, to round-off (1e-12 relative: both add the same
// node terms of the converged heads), and to the condition's row of the listing's balance to the
// digits the listing prints. Kinds that can pass water both ways run once each way.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rt/text.h"
#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/bc/snowmelt.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 5;
constexpr double kQ = 2.0e-3;

// The balance's inflow and outflow of condition 1 for the step just solved.
using Balance = std::function<void(double&, double&)>;

// The model of a case: its conditions, the one under test first.
using Build = std::function<CaseModel()>;

struct Case {
    const char* what;
    Build build;
    Balance balance;
    int sign;            // +1 inflow only, -1 outflow only
    bool listed = true;  // the listing's balance has a row of the condition's name
};

// The column with the condition on its top nodes ("topn") or its top face ("top"); variably
// saturated (one van Genuchten soil, alpha 1 1/m, n 2, residual saturation 0.1) when asked.
Build column(const BcCondition& condition, bool unsaturated = false) {
    return [condition, unsaturated] {
        column_model({{5.0, kCells, 1.0e-4, 1.0e-3}}, 10.0, unsaturated ? 3 : 0);
        if (unsaturated) van_genuchten(1, 1.0, 2.0, 0.1);
        even_steps(1, 10.0);
        vd::rho = 1000.0;
        writefaceset("a", "top", {{vd::ne, 2}});
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"topn", sheet_nodes(kCells + 1)}};
        m.conditions = {condition, held_condition("drain", 1, "bottom", 10.0)};
        m.conditions[0].id = 1, m.conditions[1].id = 2;
        return m;
    };
}

// The overland plane: surface node (i, j) over the top sheet's node (j - 1) 3 + i at y = j - 1,
// 1 cm deep; 1e-4 m^3/s fed at each node of the upper edge, the outlet along the edge y = 0. With
// a spillway reservoir, the plane's third row is a hydrograph, and the reservoir at the middle
// node of the outlet edge (first among the conditions) takes in what flows into that row, less
// as its node runs dry (a full intake above 5 mm of depth): a store of 5 that can hold 1e6,
// without losses, gates or spillway.
CaseModel overland_plane(bool spillway) {
    const int nx = 3, ny = 4, sheet = nx * ny;
    constexpr double slope = 0.01;
    impermeable_base_model(nx, ny, 2, SurfaceDomain::overland);
    vd::min_depth = 1.0e-6;
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-11, vd::maxnewt = 100;
    vd::nja = 40 * vd::hold.size();
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const int n = (j - 1) * nx + i;
            vd::x(n) = vd::x(n + sheet) = i - 1.0;
            vd::y(n) = vd::y(n + sheet) = j - 1.0;
            vd::z(n + sheet) = 1.0 + slope * (j - 1.0);
            vd::z(n) = vd::z(n + sheet) - 1.0;
        }
    for (int e = 1; e <= vd::nolfe; ++e) vd::iolf_id_elem(e) = 1;
    for (int z = 1; z <= vd::nzones_oprop; ++z) vd::xfrictn(z) = vd::yfrictn(z) = 0.03;
    plain_overland_friction();
    vd::hold.fill(0.0);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int k = 1; k <= vd::nnolf; ++k)
        vd::hold(vd::link_pm2olf(vd::link_olf2pm(k))) = vd::z(vd::link_olf2pm(k)) + 0.01;
    fixed_steps(1, 10.0, 1);
    CaseModel m;
    const int top = sheet + (ny - 1) * nx;
    m.nodesets = {{"upper", {top + 1, top + 2, top + 3}}};
    BcCondition out = held_condition("outlet", 21, "outlet", 0.0);
    out.domain = 4;
    out.parameters[0] = slope;
    BcCondition feed = held_condition("feed", 11, "upper", 1.0e-4);
    feed.domain = 4;
    feed.parameters[0] = feed.parameters[1] = 1.0e30;
    out.id = 1, feed.id = 2;
    m.conditions = {out, feed};
    writesegset("a", "outlet", {{1, 9}, {2, 9}});
    if (!spillway) return m;
    vd::hydrograph = true;
    vd::nhyd = 1, vd::nnhyd = nx;
    vd::label_hyd = {"row"};
    vd::nnlist_hyd = {nx};
    vd::hydlist.allocate(1, nx);
    vd::hydgrf_node_is.allocate(vd::nn + vd::nndual + vd::nnolf);
    vd::hydgrf_node_is.fill(0);
    for (int i = 1; i <= nx; ++i) {
        const int u = vd::link_pm2olf(sheet + 2 * nx + i);
        vd::hydlist(1, i) = u;
        vd::hydgrf_node_is(u) = 1;
    }
    m.nodesets.push_back({"dam", {sheet + 2}});
    BcCondition dam = held_condition("dam", 39, "dam", 0.0);
    dam.domain = 4;
    dam.parameters[4] = 0.0, dam.parameters[5] = 0.005;
    dam.parameters[6] = 5.0, dam.parameters[7] = 1.0;
    dam.reservoir.floodstorage = 1.0e6;
    dam.id = 1, m.conditions[0].id = 2, m.conditions[1].id = 3;
    m.conditions.insert(m.conditions.begin(), dam);
    return m;
}

BcCondition on(const char* name, int type, const char* set, double value) {
    return held_condition(name, type, set, value);
}

std::vector<Case> cases() {
    std::vector<Case> v;
    const auto nodal = [](double q) {
        BcCondition c = on("nodal", 11, "topn", q);
        // Injection below a head of 1e30, extraction above -1e30 without reduction.
        c.parameters[0] = 1.0e30, c.parameters[1] = 2.0e30;
        c.parameters[3] = -1.0e30, c.parameters[2] = -2.0e30;
        c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;
        return c;
    };
    const Balance nodalb = [](double& in, double& out) { fbalbc_fluxnodal(1, activebcpanel(1), in, out); };
    v.push_back({"nodal flux in", column(nodal(kQ / 40)), nodalb, 1});
    v.push_back({"nodal flux out", column(nodal(-kQ / 40)), nodalb, -1});

    // Fluid transfer: conductance P1 / P2 = 1e-3 per unit area towards a head above or below.
    const auto transfer = [](double head) {
        BcCondition c = on("transfer", 17, "top", head);
        c.parameters[0] = 1.0e-3, c.parameters[1] = 1.0;
        return c;
    };
    const Balance transferb = [](double& in, double& out) {
        fbalbc_fluidtransfer(1, activebcpanel(1), in, out);
    };
    v.push_back({"fluid transfer in", column(transfer(12.0)), transferb, 1});
    v.push_back({"fluid transfer out", column(transfer(8.0)), transferb, -1});

    // Nodal flux by pressure, q = a (p - 0)^1 at the pressure head p of each top node (about 5),
    // small beside the column's conductance so that the inflow does not feed on itself.
    const auto pressure = [](double a) {
        BcCondition c = on("pressure", 33, "topn", 0.0);
        c.stagedischargetype = 1;
        c.parameters[14] = a, c.parameters[15] = 0.0, c.parameters[16] = 1.0;
        return c;
    };
    const Balance pressureb = [](double& in, double& out) { fbalbc_fluxnodalpressure(1, in, out); };
    v.push_back({"nodal flux by pressure in", column(pressure(1.0e-6)), pressureb, 1});
    v.push_back({"nodal flux by pressure out", column(pressure(-1.0e-6)), pressureb, -1});

    // Snowmelt: snowfall 1e-3 at 5 degrees over a threshold of 0, snow density 500, melting
    // constant 1e-2: the melt 1e-4 is the smaller of the two rates.
    {
        BcCondition c = on("melt", 25, "top", 1.0e-3);
        c.values2 = {5.0, 5.0};
        c.parameters[0] = 500.0, c.parameters[1] = 1.0e-2, c.parameters[3] = 0.0;
        v.push_back({"snowmelt", column(c),
                     [](double& in, double& out) { fbalbc_snowmelt(1, activebcpanel(1), in, out); }, 1});
    }

    // Free drainage through the top face of the variably saturated column under a unit gradient
    // (the relative permeability of its soil at the top nodes' pressure).
    v.push_back({"free drainage", column(on("drainage", 13, "top", 0.0), true),
                 [](double&, double& out) { fbalbc_freedrainage(1, out); }, -1});

    // A reservoir at one top node, holding 50 between 0 and 100: a scheduled taking of 1e-4 takes
    // water out, a release of 1e-4 puts it in. Its balance is the storage change it books.
    const auto reservoir = [](double rate) {
        BcCondition c = on("reservoir", 28, "node", rate);
        c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;
        c.parameters[6] = 50.0, c.parameters[7] = 100.0, c.parameters[8] = 0.0;
        return [c] {
            CaseModel m = column(c)();
            m.nodesets.push_back({"node", {sheet_nodes(kCells + 1).front()}});
            return m;
        };
    };
    const Balance reservoirb = [](double& in, double& out) {
        const double q = -vd::reservoir_dsdt(1);
        (q > 0.0 ? in : out) = q;
    };
    v.push_back({"reservoir taking", reservoir(1.0e-4), reservoirb, -1, false});
    v.push_back({"reservoir releasing", reservoir(-1.0e-4), reservoirb, 1, false});

    // Outflow at the zero-depth gradient of the plane's lower edge.
    v.push_back({"zero-depth gradient", [] { return overland_plane(false); },
                 [](double&, double& out) { fbalbc_zerodepthgradient(1, out); }, -1});

    // The spillway reservoir takes what reaches the hydrograph's row: the storage change it books.
    v.push_back({"reservoir with spillway", [] { return overland_plane(true); },
                 [](double& in, double& out) {
                     const double q = -vd::resspilldata(1).dsdt;
                     (q > 0.0 ? in : out) = q;
                 },
                 -1, false});
    return v;
}

// The rows of the listing's fluid balance: row name and its numbers.
std::map<std::string, std::vector<double>> balance_rows(const std::string& lst) {
    std::map<std::string, std::vector<double>> rows;
    const std::size_t at = lst.find("FLUID BALANCE");
    if (at == std::string::npos) return rows;
    std::istringstream in(lst.substr(at));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, name;
        std::vector<double> numbers;
        while (words >> word) {
            char* end = nullptr;
            const double x = std::strtod(word.c_str(), &end);
            if (*end == '\0' && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))
                numbers.push_back(x);
            else if (numbers.empty())
                name += (name.empty() ? "" : " ") + word;
        }
        if (!name.empty() && !numbers.empty() && !rows.count(name)) rows[name] = numbers;
    }
    return rows;
}

TEST(InterpreterConditions, EachConditionBooksTheBalanceOfItsNodes) {
    const auto check = [](const Case& k) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        std::string name;
        write_case([&k, &name] {
            CaseModel m = k.build();
            flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
            return m;
        });
        const ChildResult r = run_in_child([&k] {
            if (!solve_and_balance_first_step()) return;
            flow_solution_interpreter_mod::flow_solution_interpreter_main();
            const auto& model = interface_flow_model_mod::model;
            double in = 0.0, out = 0.0, bin = 0.0, bout = 0.0;
            for (int d = 1; d <= model.numdomains; ++d) {
                const auto& dom = model.domains(d);
                for (int i = 1; i <= dom.getnumnodes(); ++i) {
                    const double q = dom.getbcflux(dom.getunknown(i), 1);
                    (q > 0.0 ? in : out) += q;
                }
            }
            k.balance(bin, bout);
            std::ofstream f("interpreted.txt");
            f.precision(17);
            f << in << " " << out << " " << bin << " " << bout << " " << rt::rtrim(bc_data::bc_name(1))
              << "\n";
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        std::ifstream f("interpreted.txt");
        double in = 0.0, out = 0.0, bin = 0.0, bout = 0.0;
        ASSERT_TRUE(f >> in >> out >> bin >> bout >> name) << "no converged step\n" << r.out;
        const double scale = std::fabs(bin) + std::fabs(bout);
        ASSERT_GT(scale, 1e-3 * kQ);
        EXPECT_NEAR(in, bin, 1e-12 * scale);
        EXPECT_NEAR(out, bout, 1e-12 * scale);
        // Water goes only the way the case sends it.
        EXPECT_EQ(k.sign > 0 ? out : in, 0.0);
        // The listing's row: in, out and net, to its printed digits.
        if (!k.listed) return;
        const auto rows = balance_rows(dir.read("ao.lst"));
        const auto row = rows.find(name);
        ASSERT_NE(row, rows.end()) << dir.read("ao.lst");
        const std::vector<double>& x = row->second;
        ASSERT_GE(x.size(), 2u);
        if (x.size() >= 3) {
            EXPECT_NEAR(x[0], in, 1e-10 * scale);
            EXPECT_NEAR(x[1], out, 1e-10 * scale);
        } else {
            // A row of one column besides the net: all that the nodes pass.
            EXPECT_NEAR(x[0], in + out, 1e-10 * scale);
        }
        EXPECT_NEAR(x.back(), in + out, 1e-10 * scale);
    };
    for (const Case& k : cases()) check(k);
}

}  // namespace
}  // namespace tnw
