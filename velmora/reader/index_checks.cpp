// The range check of the node, element and zone numbers of the model files, right after reading.
#include "velmora/reader/index_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using modelarchive::check_range;
using modelarchive::model_file_name;

namespace {

// The largest count of kept directions that ORTHOMIN and GMRES are given.
constexpr int max_krylov_vectors = 1000;

std::string item(const std::string& what, std::int64_t i) {
    return what + " " + std::to_string(i);
}

// The first rows x count entries of an incidence array; with optional_last the last row may be 0
// (triangles in a table of quadrilaterals).
void incidences(const rt::Array2<int>& in, int rows, int count, bool optional_last, int hi,
                const std::string& what, const std::string& file) {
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

void values(const rt::Array<int>& a, int count, int lo, int hi, const std::string& what,
            const std::string& file) {
    if (!a.allocated()) return;
    const std::int64_t n = std::min<std::int64_t>(count, a.ubound());
    for (std::int64_t i = a.lbound(); i <= n; ++i) check_range(a(i), lo, hi, item(what, i), file);
}

// A domain beside the porous medium whose nodes stand on porous-medium nodes: the link of each of
// its nodes to the porous-medium node below, and the link of each porous-medium node to the
// domain's unknown there (0 = none). With unknowns of its own (own) a link names an unknown of the
// domain's block first..last, otherwise the shared porous-medium node itself.
struct Partner {
    std::string name;
    std::string coordinates;  // file of the links
    const rt::Array<int>& to_pm;
    int count;  // nodes of the domain in to_pm
    const rt::Array<int>& from_pm;
    bool own;
    int first, last;
};

void partner_links(const Partner& d) {
    values(d.to_pm, d.count, 1, vd::nn, "Porous-medium node of " + d.name + " node", d.coordinates);
    if (!d.from_pm.allocated()) return;
    const std::int64_t n = std::min<std::int64_t>(vd::nn, d.from_pm.ubound());
    const int lo = d.own ? d.first : 1, hi = d.own ? d.last : vd::nn;
    for (std::int64_t p = 1; p <= n; ++p)
        if (const int v = d.from_pm(p); v != 0)
            check_range(v, lo, hi,
                        "Unknown of the " + d.name + " node at porous-medium node " + std::to_string(p),
                        d.coordinates);
}

// Every node of an element of the domain needs a link that is not 0 (its own unknown, or with
// common nodes the porous-medium node): set-up and assembly take the unknown of each element node
// through the link, some of them whatever the scheme.
void element_links(const Partner& d, const rt::Array2<int>& in, int rows, int count,
                   const std::string& elements) {
    if (!in.allocated() || !d.from_pm.allocated() || count <= 0) return;
    const int lo = d.own ? d.first : 1, hi = d.own ? d.last : vd::nn;
    rows = static_cast<int>(std::min<std::int64_t>(rows, in.size(1)));
    count = static_cast<int>(std::min<std::int64_t>(count, in.size(2)));
    for (int e = 1; e <= count; ++e)
        for (int j = 1; j <= rows; ++j) {
            const int p = in(j, e);
            if (p < 1 || p > d.from_pm.ubound()) continue;
            check_range(d.from_pm(p), lo, hi,
                        "Unknown of the " + d.name + " node at porous-medium node " + std::to_string(p) +
                            " of " + elements + " element " + std::to_string(e),
                        d.coordinates);
        }
}

void line_domain(const char* name, int nn_own, bool own, int first, int last, int ne,
                 const rt::Array2<int>& in, const rt::Array<int>& zone, int nzones,
                 const rt::Array<int>& pmlink, const rt::Array<int>& linkpm) {
    const std::string elements = model_file_name(std::string("o.elements_") + name);
    incidences(in, 2, ne, false, vd::nn, std::string("Node of ") + name + " element", elements);
    values(zone, ne, 1, nzones, std::string("Zone of ") + name + " element", elements);
    const Partner d{
        name, model_file_name(std::string("o.coordinates_") + name), pmlink, nn_own, linkpm, own, first,
        last};
    partner_links(d);
    element_links(d, in, 2, ne, name);
}

void dual_continuum() {
    if (!vd::dual_continuum) return;
    const Partner d{"dual-continuum", model_file_name("o.coordinates_dual"),
                    vd::link_d2pm,    vd::nndual,
                    vd::link_pm2d,    true,
                    vd::dual_s,       vd::dual_e};
    partner_links(d);
    if (!vd::iprop_dual.allocated() || !vd::in.allocated()) return;
    const int ne =
        static_cast<int>(std::min<std::int64_t>({vd::ne, vd::iprop_dual.ubound(), vd::in.size(2)}));
    for (int e = 1; e <= ne; ++e) {
        if (vd::iprop_dual(e) <= 0) continue;
        for (int j = 1; j <= std::min<int>(vd::nln, static_cast<int>(vd::in.size(1))); ++j) {
            const int p = vd::in(j, e);
            if (p < 1 || p > vd::link_pm2d.ubound()) continue;
            check_range(vd::link_pm2d(p), d.first, d.last,
                        "Unknown of the dual-continuum node at porous-medium node " + std::to_string(p) +
                            " of element " + std::to_string(e),
                        d.coordinates);
        }
    }
}

void overland() {
    if (!vd::overland_flow) return;
    const std::string elements = model_file_name("o.elements_olf");
    incidences(vd::inolf, vd::olfnln, vd::nolfe, vd::olfnln == 4, vd::nn, "Node of overland element",
               elements);
    values(vd::iolf_id_elem, vd::nolfe, 1, vd::nzones_oprop, "Zone of overland element", elements);
    const bool own = vd::olf_scheme == 1;
    const Partner d{"overland",      model_file_name("o.coordinates_olf"),
                    vd::link_olf2pm, own ? vd::nnolf : vd::nnolf_shared,
                    vd::link_pm2olf, own,
                    vd::olf_s,       vd::olf_e};
    partner_links(d);
    // Triangles leave their fourth incidence 0.
    if (vd::inolf.allocated() && vd::link_pm2olf.allocated())
        for (int e = 1; e <= std::min<std::int64_t>(vd::nolfe, vd::inolf.size(2)); ++e)
            for (int j = 1; j <= vd::inolf.size(1); ++j) {
                const int p = vd::inolf(j, e);
                if (p < 1 || p > vd::link_pm2olf.ubound()) continue;
                check_range(vd::link_pm2olf(p), own ? d.first : 1, own ? d.last : vd::nn,
                            "Unknown of the overland node at porous-medium node " + std::to_string(p) +
                                " of overland element " + std::to_string(e),
                            d.coordinates);
            }
    // An overland element lies on a face of the 3-D element below it: the surface terms of that
    // element (evapotranspiration, exchange) find the overland element through the map back.
    if (vd::inolf.allocated() && vd::iolf_3d_elem_map.allocated() && vd::in.allocated()) {
        const int rows = static_cast<int>(std::min<std::int64_t>(vd::nln, vd::in.size(1)));
        const std::int64_t n =
            std::min<std::int64_t>({vd::nolfe, vd::inolf.size(2), vd::iolf_3d_elem_map.ubound()});
        for (int e = 1; e <= n; ++e) {
            const int below = vd::iolf_3d_elem_map(e);
            if (below < 1 || below > vd::in.size(2)) continue;  // refused where it is read
            for (int j = 1; j <= vd::inolf.size(1); ++j) {
                const int p = vd::inolf(j, e);
                if (p == 0) continue;
                bool on = false;
                for (int k = 1; k <= rows && !on; ++k) on = vd::in(k, below) == p;
                if (!on)
                    input_error("Input error reading file " + elements +
                                ": 3-D element below overland element " + std::to_string(e) + " = " +
                                std::to_string(below) + " (record 5) does not hold node " +
                                std::to_string(p) +
                                " of the overland element: it must be the element whose face the overland "
                                "element is");
            }
        }
    }
    // Rill storage by element is held per surface element and found from the element below.
    if (vd::rillstoragebyelement && vd::nolfe > 0)
        check_range(vd::ne2d, 1, vd::ne, "Surface element count of a model with rill storage by element",
                    model_file_name("o.coordinates_pm"));
    if (vd::olf_wall) {
        values(vd::wallelemid, vd::nolfe, 0, vd::wallelemidmax, "Wall element index of overland element",
               elements);
        modelarchive::check_values(vd::link_olf2wall, 0, vd::nunk, "Wall duplicate of an overland node",
                                   d.coordinates);
        modelarchive::check_values(vd::link_wall2olf, 0, vd::nunk, "Overland node of a wall duplicate",
                                   d.coordinates);
    }
}

void channels() {
    if (!vd::channelsexist) return;
    const std::string elements = model_file_name("o.elements_chan");
    incidences(vd::chanin, 2, vd::channe, false, vd::nn, "Node of channel element", elements);
    values(vd::chanzonenum, vd::channe, 1, vd::channzones, "Zone of channel element", elements);
    const bool own = vd::chancplscheme == 1;
    const Partner d{"channel",         model_file_name("o.coordinates_chan"),
                    vd::chanpmlink,    own ? vd::channn : vd::channnshared,
                    vd::pmchanlink,    own,
                    vd::chanstartnunk, vd::chanendnunk};
    partner_links(d);
    element_links(d, vd::chanin, 2, vd::channe, "channel");
}

void fractures() {
    if (!vd::fractures) return;
    const std::string elements = model_file_name("o.elements_frac");
    incidences(vd::inf, vd::fracnln, vd::nfe, vd::fracnln == 4, vd::nn, "Node of fracture element", elements);
    values(vd::ifrac_id_elem, vd::nfe, 1, vd::nfrac_id, "Zone of fracture element", elements);
    if (vd::ifrac_3d_elem_map.allocated())
        for (int e = 1; e <= std::min<std::int64_t>(vd::nfe, vd::ifrac_3d_elem_map.size(1)); ++e)
            for (int k = 1; k <= std::min<std::int64_t>(2, vd::ifrac_3d_elem_map.size(2)); ++k)
                check_range(vd::ifrac_3d_elem_map(e, k), 0, vd::ne,
                            item("3-D element beside fracture element", e), elements);
    const bool own = vd::frac_scheme == 1;
    const Partner d{"fracture",       model_file_name("o.coordinates_frac"),
                    vd::link_frac2pm, own ? vd::nnfrac : vd::nnfrac_shared,
                    vd::link_pm2frac, own,
                    vd::frac_s,       vd::frac_e};
    partner_links(d);
    element_links(d, vd::inf, vd::fracnln, vd::nfe, "fracture");
}

// The cut-off wall of the porous medium: each wall node stands on a porous-medium node, and an
// element with a wall node takes the unknown of its side of the wall from its own column.
void cutoff_walls() {
    if (!vd::cutoffwallpm) return;
    const std::string file = model_file_name("o.wall_coordinates_pm");
    values(vd::linkwallnodepm, vd::numwallnodepm, 1, vd::nn, "Porous-medium node of wall node", file);
    modelarchive::check_values(vd::linkpmwallnode, 0, vd::nunk, "Wall unknown of a porous-medium node", file);
    values(vd::linkpmwallelem, vd::ne, 0, vd::wallelemidmaxpm, "Wall element index of element", file);
    const rt::Array2<int>& w = vd::linkpmwallnode;
    if (!w.allocated() || !vd::linkpmwallelem.allocated() || !vd::in.allocated()) return;
    const int ne =
        static_cast<int>(std::min<std::int64_t>({vd::ne, vd::linkpmwallelem.ubound(), vd::in.size(2)}));
    for (int e = 1; e <= ne; ++e)
        for (int j = 1; j <= std::min<int>(vd::nln, static_cast<int>(vd::in.size(1))); ++j) {
            const int n = vd::in(j, e);
            if (n < 1 || n > w.size(1) || w.size(2) < 1 || w(n, 1) <= 0) continue;
            const int side = vd::linkpmwallelem(e);
            check_range(
                side, 1, w.size(2),
                item("Wall element index of element", e) + ", at wall node " + std::to_string(n) + ",", file);
            check_range(w(n, side), 1, vd::nunk,
                        "Wall unknown of porous-medium node " + std::to_string(n) + " for element " +
                            std::to_string(e),
                        file);
        }
}

// Numbers and switches of the general model file that select arrays or format texts.
void general_switches() {
    const std::string gen = model_file_name("o.gen");
    check_range(vd::mass_balance_format, 1, 3, "Balance number format (mass_balance_format)", gen);
    check_range(vd::time_format, 1, 3, "Time format (time_format)", gen);
    const std::pair<const char*, int> named[] = {{"isodium", vd::isodium},
                                                 {"ipotassium", vd::ipotassium},
                                                 {"icalcium", vd::icalcium},
                                                 {"imagnesium", vd::imagnesium},
                                                 {"ichloride", vd::ichloride},
                                                 {"isulphate", vd::isulphate},
                                                 {"ihydrogencarbonate", vd::ihydrogencarbonate},
                                                 {"icarbonate", vd::icarbonate},
                                                 {"ismfraction", vd::ismfraction},
                                                 {"irelconc", vd::irelconc},
                                                 {"itemperature", vd::itemperature},
                                                 {"isilica", vd::isilica},
                                                 {"ivisc", vd::ivisc}};
    // They index the concentrations of a transport run; without transport nothing reads them.
    if (vd::transport)
        for (const auto& [name, v] : named)
            check_range(v, 0, std::max(vd::nsptot, 0), std::string("Species number ") + name, gen);
    // The noise is drawn over the concentrations, which only a transport run has.
    if (vd::apply_cnoise && !vd::transport)
        input_error("Concentration noise (apply_cnoise) is on in a model without transport, in file " + gen);
    // The plume moments are taken over the concentrations of the first species.
    if (vd::gostatplumeprops && !vd::transport)
        input_error("Plume statistics (gostatplumeprops) is on in a model without transport, in file " + gen);
    // ORTHOMIN and GMRES keep north + 1 vectors of the system's length (GMRES also two square
    // tables of that order): a count beyond any useful basis would size them before any solve.
    if (vd::iaccel == 1 || vd::iaccel == 4)
        check_range(vd::north, 1, max_krylov_vectors, "Krylov vector count of the solver (north)", gen);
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
        values(vd::watertableobsnodes, vd::watertableobscount, 1, vd::nunk,
               "Node of water-table observation point", gen);
    if (vd::obs_wells) node_table(vd::nn_obsw, vd::jobs, "observation well", gen);
    if (vd::hydrograph) node_table(vd::nnlist_hyd, vd::hydlist, "hydrograph", gen);
}

// The nodes of the exchange-flux node sets index the exchange arrays of their domain directly: the
// overland arrays (fluid and solute) over the porous-medium, dual and overland unknowns, the
// channel arrays over the channel unknowns, which only a channel with unknowns of its own reads.
void exchange_sets() {
    const std::string gen = model_file_name("o.gen");
    auto sets = [&gen](const rt::Array<vd::exchfluxnodeset>& a, int count, int lo, int hi,
                       const std::string& what) {
        if (!a.allocated()) return;
        for (std::int64_t s = 1; s <= std::min<std::int64_t>(count, a.ubound()); ++s) {
            const vd::exchfluxnodeset& set = a(s);
            const std::int64_t n =
                set.nodes.allocated() ? std::min<std::int64_t>(set.nnodes, set.nodes.size()) : 0;
            for (std::int64_t k = 1; k <= n; ++k)
                check_range(set.nodes(k), lo, hi, item("Node", k) + " of " + what + " " + set.name, gen);
        }
    };
    if (vd::overland_flow)
        sets(vd::excholfnodes, vd::excholfnodessize, 1,
             vd::nn + std::max(vd::nndual, 0) + std::max(vd::nnolf, 0), "overland exchange-flux node set");
    if (vd::channelsexist && vd::chancplscheme == 1)
        sets(vd::exchchannodes, vd::exchchannodessize, vd::chanstartnunk, vd::chanendnunk,
             "channel exchange-flux node set");
}

// Potential evapotranspiration walks each face's element column down from the top layer, and with
// overland flow takes the surface water from the overland element on top of the face's element.
void land_surface_faces(int i, const bc_data::bcfacelist& l, const std::string& file) {
    const int top = vd::ne - std::max(vd::ne2d, 0) + 1;
    for (int k = 1; k <= l.size; ++k) {
        const int e = l.element(k);
        check_range(e, 1, vd::ne,
                    "3-D element of face " + std::to_string(k) +
                        " of potential evapotranspiration condition " + std::to_string(i),
                    file);
        const std::string face = "Face " + std::to_string(k) + " of potential evapotranspiration condition " +
                                 std::to_string(i) + " lies on element " + std::to_string(e);
        if (vd::overland_flow && vd::ipm_olf_elem_map.allocated() && e <= vd::ipm_olf_elem_map.ubound() &&
            vd::ipm_olf_elem_map(e) == 0)
            input_error(face + ", which has no overland element on top, in file " + file);
        if (vd::ne2d > 0 && e < top)
            input_error(face + ", below the top layer of elements " + std::to_string(top) + ".." +
                        std::to_string(vd::ne) + ", in file " + file);
    }
}

// The target-head control of a flux nodal condition at an interpolated observation point
// (parameter 9 set): parameter 7 names the point whose head stops the flux.
void target_head_point(int i, const std::string& file) {
    using namespace bc_data;
    if (!bc_parameters.allocated() || i > bc_parameters.ubound(2) || bc_parameters.ubound(1) < 9) return;
    const double p = std::trunc(bc_parameters(7, i));
    if (!(p >= 1.0) || bc_parameters(9, i) == 0.0) return;
    namespace ip = interpolatedobspoint;
    const std::int64_t points =
        ip::points.allocated() ? std::min<std::int64_t>(ip::nobs, ip::points.ubound()) : 0;
    check_range(static_cast<std::int64_t>(std::min(p, 1e18)), 1, points,
                "Observation point of the target-head control (parameter 7) of boundary condition " +
                    std::to_string(i),
                file);
}

void boundary_conditions() {
    using namespace bc_data;
    const std::string file = rt::rtrim(vd::prefix) + "o.boundary_conditions";
    const int elements = std::max({vd::ne, vd::nolfe, vd::nfe, vd::channe, vd::wellne, vd::tilene});
    for (int i = 1; i <= nbc; ++i) {
        const std::string cond = "of boundary condition " + std::to_string(i);
        if (bc_type.allocated() && i <= bc_type.ubound() && bc_type(i) == bct::fluxnodal)
            target_head_point(i, file);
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
            if (bc_type.allocated() && i <= bc_type.ubound() && bc_type(i) == bct::potentialet)
                land_surface_faces(i, l, file);
        }
    }
}

}  // namespace

void check_model_indices() {
    const std::string elements_pm = model_file_name("o.elements_pm");
    values(vd::iprop, vd::ne, 1, vd::nzones_prop, "Zone of element", elements_pm);
    dual_continuum();
    cutoff_walls();
    overland();
    channels();
    fractures();
    if (vd::wellsexist)
        line_domain("well", vd::wellnn + vd::wellnnshared, vd::wellcplscheme == 1, vd::wellstartnunk,
                    vd::wellendnunk, vd::wellne, vd::wellin, vd::wellzonenum, vd::wellnzones, vd::wellpmlink,
                    vd::pmwelllink);
    if (vd::tilesexist)
        line_domain("tile", vd::tilenn + vd::tilennshared, vd::tilecplscheme == 1, vd::tilestartnunk,
                    vd::tileendnunk, vd::tilene, vd::tilein, vd::tilezonenum, vd::tilenzones, vd::tilepmlink,
                    vd::pmtilelink);
    general_switches();
    observations();
    exchange_sets();
    boundary_conditions();
}

}  // namespace tnw
