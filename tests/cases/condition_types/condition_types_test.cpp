// Every flow condition type of the type table through one step of the program, with a tracer.
//
// A saturated column of four unit cells (2 x 2 nodes per sheet, K 1e-4, Ss 1e-9) at head 10,
// drained at its bottom by a head of 9.5 held there ("base"); the type under test ("probe") acts
// on the top sheet of nodes or the top face with values that move water. A tracer starts at 1
// everywhere, and the flow solution is interpreted after the step. One step of 10.
//
// For each type the water balance has a column for the probe that is not zero, its error is the
// solver's (1e-6 of the water that crossed the boundaries), and the tracer's balance closes to
// 1e-6 of the mass stored, the check of every transport case (a flux left out is 1e-4 to 1e-3 of
// it here). A pass with no branch for the type (the fluid balance, the transport balance, the
// interpreter's flux pass) stops the run, naming it. The test walks the table, so a new flow type
// fails it until it has a case below or its reason for none.
//
// Run alone: ctest -R ConditionTypes (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/etzone.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/bc/bctypes.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kSheets = 5;
constexpr double kDt = 10.0;

// The probe's set: its top sheet of nodes ("top"), one of them ("one") or the top face of the top
// cell ("topface").
BcCondition on_nodes(int type, double value) {
    return held_condition("probe", type, "top", value);
}
BcCondition on_face(int type, double value) {
    return held_condition("probe", type, "topface", value);
}
// A two-value condition: value and second value held over the run.
BcCondition two_values(int type, double value, double value2) {
    BcCondition c = on_nodes(type, value);
    c.values2 = {value2, value2};
    return c;
}

// The probe of each type the column carries.
const std::map<int, std::function<BcCondition()>>& cases() {
    static const std::map<int, std::function<BcCondition()>> all = {
        {bct::head, [] { return on_nodes(bct::head, 10.5); }},
        {bct::headequalselevation, [] { return on_nodes(bct::headequalselevation, 0.0); }},
        {bct::headequalsinitial, [] { return on_nodes(bct::headequalsinitial, 0.0); }},
        {bct::seepage, [] { return on_nodes(bct::seepage, 0.0); }},
        {bct::flux, [] { return on_face(bct::flux, 1.0e-4); }},
        {bct::fluxnodal,
         [] {
             BcCondition c = on_nodes(bct::fluxnodal, -1.0e-5);
             c.parameters[2] = c.parameters[3] = -1.0e30;           // extraction on at any head
             c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;  // and never reduced
             return c;
         }},
        {bct::rain, [] { return on_face(bct::rain, 1.0e-4); }},
        // Stage 10.5, conductance 1e-5.
        {bct::simpleriver, [] { return two_values(bct::simpleriver, 10.5, 1.0e-5); }},
        // Drain level at the nodes' elevation, conductance 1e-5: the column's heads are above it.
        {bct::simpledrain, [] { return two_values(bct::simpledrain, 0.0, 1.0e-5); }},
        {bct::seepagenode, [] { return on_nodes(bct::seepagenode, 0.0); }},
        // External head 10.5 through a layer of conductivity 1e-4 and thickness 1.
        {bct::fluidtransfer,
         [] {
             BcCondition c = on_face(bct::fluidtransfer, 10.5);
             c.parameters[0] = 1.0e-4, c.parameters[1] = 1.0;
             return c;
         }},
        // Level 1 above the nodes, coefficient 1e-5: the top nodes' heads (10) are below it.
        {bct::makeupwater, [] { return two_values(bct::makeupwater, 11.0 - 4.0, 1.0e-5); }},
        {bct::headvstatic, [] { return on_nodes(bct::headvstatic, 10.5); }},
        // q = 1e-6 p at the pressure head p of each top node (about 6).
        {bct::fluxnodalpressure,
         [] {
             BcCondition c = on_nodes(bct::fluxnodalpressure, 0.0);
             c.stagedischargetype = 1;
             c.parameters[14] = 1.0e-6, c.parameters[15] = 0.0, c.parameters[16] = 1.0;
             return c;
         }},
        // In the variably saturated column (below), under a unit gradient through its top face.
        {bct::freedrainage, [] { return on_face(bct::freedrainage, 0.0); }},
        // In the variably saturated column with an evapotranspiration zone: a demand of 1e-5.
        {bct::potentialet, [] { return on_face(bct::potentialet, 1.0e-5); }},
        {bct::pressurehead, [] { return on_nodes(bct::pressurehead, 6.5); }},
    };
    return all;
}

// The flow types this column cannot carry, with the reason.
const std::map<int, std::string>& not_here() {
    static const std::map<int, std::string> all = {
        {bct::fluxnodaloutlet, "a second outlet: returning the base's own outflow leaves the column at rest"},
        {bct::criticaldepth, "overland segments: the surface cases"},
        {bct::zerodepthgradient, "overland segments: the surface cases"},
        {bct::criticaldepthchan, "a channel domain"},
        {bct::zerodepthgradientchan, "a channel domain, and the flow assembly has no rows for it"},
        {bct::snowmelt, "snow zones and air temperatures (without them the first solve is not finite)"},
        {bct::reservoir,
         "its water shows as its storage's change, not in its own column (the interpreter's "
         "cases check it); it has no transport balance term either (here the mass a taking of 1e-4 "
         "carries is 8.3e-4 of the mass stored; a release of 1e-4 leaves 1.0e-5 unclosed, cause not "
         "found)"},
        {bct::rainsnowmelt, "overland elements over its faces and snow zones"},
        {bct::reservoirspillway, "a reservoir's stage-storage tables and its spillway"},
        {bct::headtnw, "the head files of another run"},
        {bct::fluxtnw, "the flux files of another run"},
        {bct::tunnel, "a tunnel's segments and its lining"},
        {bct::irrigation, "a control unknown and a depth table"},
    };
    return all;
}

// Types whose balances do not close today, with the error measured here (of the tracer:
// |NET1 - NET2| dt over the mass stored, of 1e-6 allowed; of the water: over the water that
// crossed, of 1e-6): the run still shows one of them, so that mending it moves the type back to the
// cases above.
// - The head-dependent exchanges hand the transport the rate of the flow's last assembly, at the
//   head before the step's last solve, while the fluid balance and the velocities have the
//   converged head: the error is the difference of the two rates (here the step's whole head
//   change, the flow being linear and solved in one iteration). The nodal flux by pressure's own
//   fluid balance line is at the converged head while the solve took the other rate.
// - Potential evapotranspiration: the water leaves the tracer behind, but the balance does not
//   close (cause not found yet).
const std::map<int, std::string>& unclosed() {
    static const std::map<int, std::string> all = {
        {bct::simpleriver, "rate of the last assembly (3.8e-5)"},
        {bct::simpledrain, "rate of the last assembly (1.3e-3)"},
        {bct::fluidtransfer, "rate of the last assembly (2.5e-4)"},
        {bct::makeupwater, "rate of the last assembly (1.4e-4)"},
        {bct::fluxnodalpressure, "rate of the last assembly (fluid 0.04)"},
        {bct::potentialet, "cause not found (5.8e-5)"},
    };
    return all;
}

// The largest |NET1 - NET2| dt over the mass stored of the tracer's steps.
double transport_error() {
    const Series summary = read_series("ao.mass_balance_summary.tracer.dat");
    const std::vector<double> stored = summary.column("Tmass"), error = summary.column("error");
    EXPECT_EQ(stored.size(), 1u);
    double worst = 0.0;
    for (std::size_t k = 0; k < stored.size() && k < error.size(); ++k)
        worst = std::max(worst, std::fabs(error[k]) * kDt / stored[k]);
    return worst;
}

// The types that act through the soil's relative permeability or its moisture: the column is then
// variably saturated (one van Genuchten soil, alpha 1, n 2, residual saturation 0.1), with one
// evapotranspiration zone of no canopy, its roots and evaporation in the top cell.
bool variably_saturated(int type) {
    return type == bct::freedrainage || type == bct::potentialet;
}

void write_column(const BcCondition& probe) {
    write_case([probe] {
        vd::prefix = "a";
        const bool unsaturated = variably_saturated(probe.type);
        column_model({{4.0, kSheets - 1, 1.0e-4, 1.0e-9}}, 10.0, unsaturated ? 3 : 0);
        if (unsaturated) {
            van_genuchten(1, 1.0, 2.0, 0.1);
            one_et_zone(0.0, 1.0, {{vd::ne, 1.0}}, {{vd::ne, 1.0}});
        }
        even_steps(1, kDt);
        writefaceset("a", "topface", {{vd::ne, 2}});
        Solute s;
        s.al = s.at = 0.1;
        add_transport({s}, 1.0, {}, 1.0);
        // The flow solution interpreted after each step as well: its flux pass meets the type.
        flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)},
                      {"top", sheet_nodes(kSheets)},
                      {"one", {sheet_nodes(kSheets).front()}}};
        m.conditions = {held_condition("base", bct::head, "bottom", 9.5), probe};
        return m;
    });
}

void expect_type_booked(const bc_data::bctypeinfo& t) {
    SCOPED_TRACE(std::string(t.name) + " (code " + std::to_string(t.code) + ")");
    TempDir dir;
    write_column(cases().at(t.code)());
    const ChildResult r = run_program(TNW_BINARY);
    const std::string lst = dir.read("ao.lst");
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out << r.err << lst.substr(lst.size() > 4000 ? lst.size() - 4000 : 0);

    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), 1u);
    // Evapotranspiration shows as its actual and potential rates.
    const std::vector<double> q = wb.column(t.code == bct::potentialet ? "probe_AET" : "probe"),
                              b = wb.column("base"), e = wb.column("ERROR (NET1-NET2)");
    ASSERT_FALSE(q.empty() || b.empty() || e.empty());
    const double probe = q[0], base = b[0], error = e[0];
    EXPECT_NE(probe, 0.0) << "the probe moves no water";
    const double fluid_error = std::fabs(error) / (std::fabs(probe) + std::fabs(base));
    if (unclosed().count(t.code) == 0) {
        EXPECT_LT(fluid_error, 1e-6);
        expect_transport_balance("tracer", 1, kDt);
    } else {
        EXPECT_TRUE(fluid_error > 1e-6 || transport_error() > 1e-6)
            << "closes now (was " << unclosed().at(t.code) << "): take it off the list of unclosed types";
    }
}

TEST(ConditionTypes, EveryFlowTypeIsBookedByBothBalances) {
    for (const bc_data::bctypeinfo& t : bc_data::bctypetable) {
        if (t.equation != 1) continue;
        const bool runs = cases().count(t.code) > 0, excused = not_here().count(t.code) > 0;
        EXPECT_NE(runs, excused) << t.name << " (code " << t.code
                                 << ") needs a case here or a reason for none";
        if (runs) expect_type_booked(t);
    }
}

}  // namespace
}  // namespace tnw
