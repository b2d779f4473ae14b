// The range check of the node, element and zone numbers of the model files, right after reading.
#include "velmora/reader/index_checks.h"

#include <algorithm>
#include <string>

#include "rt/text.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using modelarchive::check_range;
using modelarchive::model_file_name;

namespace {

std::string item(const std::string& what, std::int64_t i) { return what + " " + std::to_string(i); }

// The first rows x count entries of an incidence array; with optional_last the last row may be 0
// (triangles in a table of quadrilaterals).
void incidences(const rt::Array2<int>& in, int rows, int count, bool optional_last, int hi, const std::string& what,
                const std::string& file) {
    if (!in.allocated() || count <= 0) return;
    rows = static_cast<int>(std::min<std::int64_t>(rows, in.size(1)));
    count = static_cast<int>(std::min<std::int64_t>(count, in.size(2)));
    for (int e = 1; e <= count; ++e)
        for (int j = 1; j <= rows; ++j) {
            const int v = in(j, e);
            if (optional_last && j == rows && v == 0) continue;
            check_range(v, 1, hi, item(what, e), file);
        }
}

void values(const rt::Array<int>& a, int count, int lo, int hi, const std::string& what, const std::string& file) {
    if (!a.allocated()) return;
    const std::int64_t n = std::min<std::int64_t>(count, a.ubound());
    for (std::int64_t i = a.lbound(); i <= n; ++i) check_range(a(i), lo, hi, item(what, i), file);
}

void line_domain(const char* name, int nn_own, int ne, const rt::Array2<int>& in, const rt::Array<int>& zone,
                 int nzones, const rt::Array<int>& pmlink) {
    const std::string elements = model_file_name(std::string("o.elements_") + name);
    incidences(in, 2, ne, false, vd::nn, std::string("Node of ") + name + " element", elements);
    values(zone, ne, 1, nzones, std::string("Zone of ") + name + " element", elements);
    values(pmlink, nn_own, 1, vd::nn, std::string("Porous-medium node of ") + name + " node",
           model_file_name(std::string("o.coordinates_") + name));
}

// The node lists of a (list, j) table whose list h holds counts(h) nodes.
void node_table(const rt::Array<int>& counts, const rt::Array2<int>& table, const std::string& what,
                const std::string& file) {
    if (!counts.allocated() || !table.allocated()) return;
    for (std::int64_t h = 1; h <= counts.ubound() && h <= table.size(1); ++h) {
        check_range(counts(h), 0, table.size(2), item("Node count of " + what, h), file);
        for (int j = 1; j <= counts(h); ++j)
            check_range(table(h, j), 1, vd::nunk, item("Node " + std::to_string(j) + " of " + what, h), file);
    }
}

void observations() {
    const std::string gen = model_file_name("o.gen");
    if (vd::watertableobsnodes.allocated())
        values(vd::watertableobsnodes, vd::watertableobscount, 1, vd::nunk, "Node of water-table observation point",
               gen);
    if (vd::obs_wells) node_table(vd::nn_obsw, vd::jobs, "observation well", gen);
    if (vd::hydrograph) node_table(vd::nnlist_hyd, vd::hydlist, "hydrograph", gen);
}

void boundary_conditions() {
    using namespace bc_data;
    const std::string file = rt::rtrim(vd::prefix) + "o.boundary_conditions";
    const int elements = std::max({vd::ne, vd::nolfe, vd::nfe, vd::channe, vd::wellne, vd::tilene});
    for (int i = 1; i <= nbc; ++i) {
        const std::string cond = "of boundary condition " + std::to_string(i);
        if (bc_nodelist.allocated() && i <= bc_nodelist.ubound()) {
            const bcnodelist& l = bc_nodelist(i);
            check_range(l.size, 0, l.node.allocated() ? l.node.size() : 0, "Node count " + cond, file);
            for (int k = 1; k <= l.size; ++k) check_range(l.node(k), 1, vd::nunk, "Node " + cond, file);
        }
        if (bc_facelist.allocated() && i <= bc_facelist.ubound()) {
            const bcfacelist& l = bc_facelist(i);
            const std::int64_t held =
                l.face.allocated() && l.element.allocated() ? std::min(l.face.size(), l.element.size()) : 0;
            check_range(l.size, 0, held, "Face count " + cond, file);
            for (int k = 1; k <= l.size; ++k) {
                check_range(l.face(k), 1, 6, "Face " + cond, file);
                check_range(l.element(k), 1, elements, "Element of a face " + cond, file);
            }
        }
    }
}

}  // namespace

void check_model_indices() {
    const std::string elements_pm = model_file_name("o.elements_pm");
    values(vd::iprop, vd::ne, 1, vd::nzones_prop, "Zone of element", elements_pm);
    if (vd::overland_flow)
        incidences(vd::inolf, vd::olfnln, vd::nolfe, vd::olfnln == 4, vd::nn, "Node of overland element",
                   model_file_name("o.elements_olf"));
    if (vd::fractures)
        incidences(vd::inf, vd::fracnln, vd::nfe, vd::fracnln == 4, vd::nn, "Node of fracture element",
                   model_file_name("o.elements_frac"));
    if (vd::wellsexist)
        line_domain("well", vd::wellnn + vd::wellnnshared, vd::wellne, vd::wellin, vd::wellzonenum, vd::wellnzones,
                    vd::wellpmlink);
    if (vd::tilesexist)
        line_domain("tile", vd::tilenn + vd::tilennshared, vd::tilene, vd::tilein, vd::tilezonenum, vd::tilenzones,
                    vd::tilepmlink);
    observations();
    boundary_conditions();
}

}  // namespace tnw
