// What happens at the nodes of a condition, at output times: one zone per output time appended to
// the condition's plot file (coordinates once, then head or concentration, the condition's flux
// and, in transport runs, every mobile species), and one CSV file per output time.
#include "velmora/bc/plotbc.h"

#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"

namespace tnw {

namespace vd = vr_data;
using namespace bc_data;

namespace {

// Nodal flux array of a condition's equation and type (the type table's flux column); nullptr for
// a type without one or of the other equation. Particle sinks use a narrower list (see bctypeinfo).
const rt::Array<double>* flux_array(int equation, int type) {
    const bctypeinfo* t = bctypeof(type);
    return t != nullptr && t->equation == equation ? t->flux : nullptr;
}

// The plot zone, then the CSV file, of every condition of the equation that asks for either.
void plotbc_all(int equation) {
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        if (bc_equation(ibc) != equation || (!bc_plot(ibc) && !bc_csv(ibc))) continue;
        const rt::Array<double>* q = flux_array(equation, bc_type(ibc));
        if (q == nullptr) continue;
        if (bc_plot(ibc)) plotbc_nodelistattime(ibc, *q);
        if (bc_csv(ibc)) plotbcnodelistcsv(ibc, *q);
    }
}

int unknown_of(int ibc, int node) {
    int u = 0;
    pm_node_to_nunk(bc_domain(ibc), node, u);
    return u;
}

using vr_data::head_of;

// Writes one line of a condition's plot file; a failed write stops the run naming the file.
void plot_line(int unit, const std::string& text) {
    if (const int rc = rt::write_line(unit, text); rc != 0)
        input_error_stat(rc, "Error writing data to file " + rt::file_name(unit));
}

std::string free_form(double v) {
    return rt::list_text(v);
}

std::string minimal(double v) {
    return rt::fmt("(G0)", v);
}

}  // namespace

void plotflowbcattime() {
    plotbc_all(1);
}

void plottransportbcattime() {
    plotbc_all(2);
}

void plotbc_nodelistattime(int ibc, const rt::Array<double>& q) {
    const int unit = plotbc_unit(ibc);
    const auto& list = bc_nodelist(ibc);
    const int n = list.size;
    const bool first = !bc_plot_header_done(ibc);
    std::string zone = "ZONE T=\"" + rt::rtrim(bc_name(ibc)) +
                       "\", SOLUTIONTIME=" + stringhelpersmod::tostring_r8(vd::sim_time) +
                       ", I=" + std::to_string(n);
    zone += first ? ", DATAPACKING=BLOCK" : ", DATAPACKING=BLOCK, VARSHARELIST=([1,2,3])";
    plot_line(unit, zone);
    if (first) {
        const rt::Array<double>* coords[] = {&vd::x, &vd::y, &vd::z};
        const char* heads[] = {"# X", "# Y", "# Z"};
        for (int c = 0; c < 3; ++c) {
            plot_line(unit, heads[c]);
            for (int i = 1; i <= n; ++i) plot_line(unit, free_form((*coords[c])(list.node(i))));
        }
        bc_plot_header_done(ibc) = 1;
    }
    // A node without an unknown gets the condition's no-data value, so every block holds n values.
    const double nodata = bc_nodata_val(ibc);
    std::vector<int> u(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) u[static_cast<std::size_t>(i)] = unknown_of(ibc, list.node(i));
    auto block = [&](const std::string& title, auto value) {
        plot_line(unit, title);
        for (int i = 1; i <= n; ++i) {
            const int ui = u[static_cast<std::size_t>(i)];
            plot_line(unit, free_form(ui == 0 ? nodata : value(ui, list.node(i))));
        }
    };
    const bool flow = bc_equation(ibc) == 1;
    if (flow)
        block("# Head", [](int ui, int node) { return head_of(ui, node); });
    else
        block("# Conc", [](int ui, int) { return vd::conc(1, ui); });
    block("# Flux", [&](int ui, int) { return q(ui); });
    if (vd::transport && flow) {
        for (int s = 1; s <= vd::nspeciesmob; ++s) {
            const std::string sp = rt::rtrim(vd::spname(s));
            block((vd::is_temperature(s) ? "# Temperature " : "# Conc ") + sp,
                  [s](int ui, int) { return vd::conc(s, ui); });
        }
    }
}

void plotbcnodelistcsv(int ibc, const rt::Array<double>& q) {
    vd::ipbccsv += 1;
    const std::string name = rt::rtrim(vd::prefix) + "o.Bc." + rt::rtrim(bc_name(ibc)) + "." +
                             vd::outputtimeindex(vd::ipbccsv) + ".csv";
    const int unit = newfileunitmod::getunit();
    opencsvfile(unit, name, "rewind");
    std::string line = "X,Y,Z,Flux,Total_Head";
    if (vd::transport)
        for (int s = 1; s <= vd::nspeciesmob; ++s)
            line += (vd::is_temperature(s) ? ",Temperature_" : ",Concentration_") + rt::rtrim(vd::spname(s));
    if (const int rc = rt::write_line(unit, line); rc != 0)
        input_error_stat(rc, "Error writing header to file " + name);
    const auto& list = bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int node = list.node(i);
        const int u = unknown_of(ibc, node);
        if (u == 0) continue;
        line = minimal(vd::x(node)) + "," + minimal(vd::y(node)) + "," + minimal(vd::z(node)) + "," +
               minimal(q(u)) + "," + minimal(head_of(u, node));
        if (vd::transport)
            for (int s = 1; s <= vd::nspeciesmob; ++s) line += "," + minimal(vd::conc(s, u));
        if (const int rc = rt::write_line(unit, line); rc != 0)
            input_error_stat(rc, "Error writing data to file " + name);
    }
    newfileunitmod::freeunit(unit);
}

}  // namespace tnw
