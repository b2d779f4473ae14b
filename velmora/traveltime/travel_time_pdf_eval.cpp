// Travel-time density evaluation per element: the age value at the element centre scaled by the
// water content (location density) and by the flux through the element's control plane.
#include "velmora/traveltime/travel_time_pdf_eval.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/traveltime/control_plane.h"
#include "velmora/traveltime/element_lib/element_lib.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

namespace {

// Passes the allocation status straight to check_alloc, so label is the text that goes with a
// failure. The three all-domain arrays share one label.
void allocate_zeroed(rt::Array<double>& a, int n, std::string_view label) {
    check_alloc(a.allocate(n), label);
}

// The area of the planar triangle or quadrilateral with nodes coo (3 x nodes).
double face_area(const double* coo, int nodes) {
    // Nodes 1-2-3 form the first triangle, and a quadrilateral adds 3-4-1 across the diagonal from
    // node 1 to node 3. With three nodes the second area stays 0 and the fourth coordinate triple
    // is not read.
    double a = 0.0, b = 0.0;
    area_triangle(coo[0], coo[1], coo[2], coo[3], coo[4], coo[5], coo[6], coo[7], coo[8], a);
    if (nodes == 4)
        area_triangle(coo[6], coo[7], coo[8], coo[9], coo[10], coo[11], coo[0], coo[1], coo[2], b);
    return a + b;
}

// (node, slot) pairs of the observation-well nodes, sorted by node; overland calls compare the
// nodes' overland unknowns.
std::vector<std::pair<int, int>> observation_nodes(bool overland) {
    // Slots count up over wells and their nodes in input order, before the sort, and index owpdf
    // and owpdf_olf directly. They stay within observation_slots(), which counts at least one slot
    // for each well. A node shared by two wells appears as two neighbouring pairs with different
    // slots.
    std::vector<std::pair<int, int>> v;
    int slot = 0;
    for (int w = 1; w <= vd::nobsw; ++w)
        for (int k = 1; k <= vd::nn_obsw(w); ++k) {
            const int n = vd::jobs(w, k);
            v.emplace_back(overland ? olf_unknown(n) : n, ++slot);
        }
    std::sort(v.begin(), v.end());
    return v;
}

// Shape functions at the centre of the element kinds: 8, 6 and 4 nodes in 3-D, 4 and 3 in 2-D,
// 2 on a line.
struct CentreShapes {
    double brick[8], prism[6], tet[4], quad[4], tria[3], pipe[2];
    // Shape functions depend on local coordinates alone, so one set per element kind serves every
    // element of the call. The constructor fills them before the parallel loop, whose threads then
    // just read them.
    CentreShapes() {
        const double b[3] = {0, 0, 0}, p[4] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 0.0},
                     t[4] = {0.25, 0.25, 0.25, 0.25}, q[2] = {0, 0}, r[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
                     l[1] = {0};
        element_lib::br8shp(1, b, brick);
        element_lib::pr6shp(1, p, prism);
        element_lib::tet4shp(1, t, tet);
        element_lib::quad4shp(1, q, quad);
        element_lib::tria3shp_areal(1, r, tria);
        element_lib::pipe2shp(1, l, pipe);
    }
    // Four nodes are ambiguous, so dim picks the tetrahedron (3) or the quadrilateral. The
    // returned span points into this object and must not outlive it; its length n matches the
    // nodal values it is combined with.
    std::span<const double> of(int n, int dim) const {
        const double* s = n == 8               ? brick
                          : n == 6             ? prism
                          : n == 4 && dim == 3 ? tet
                          : n == 4             ? quad
                          : n == 3             ? tria
                                               : pipe;
        return {s, static_cast<std::size_t>(n)};
    }
};

// The elements of a domain that hold a node of the observation wells, ascending, found on the
// step that sets the control planes and kept while the element count and the wells' nodes stay
// the same.
struct WellElements {
    // No element count equals -1, so the first call for a domain builds its list.
    int count = -1;
    std::vector<std::pair<int, int>> obs;
    std::vector<int> elements;
};
// Separate caches keep alternating porous-medium and overland calls from discarding each other's
// list.
WellElements well_elements_pm, well_elements_olf;

// Returns a reference into the cache, which the next rebuild for the same domain overwrites. The
// cache is shared and unlocked, so call this outside parallel regions. Element node lists are not
// compared; a change in them at an equal count needs fresh.
template <class Nodes>
const std::vector<int>& well_elements(int code, int count, const std::vector<std::pair<int, int>>& obs,
                                      bool fresh, const Nodes& element_nodes) {
    WellElements& w = code == code_pm ? well_elements_pm : well_elements_olf;
    if (!fresh && w.count == count && w.obs == obs) return w.elements;
    w.count = count;
    w.obs = obs;
    w.elements.clear();
    int nodes[8] = {};
    for (int iel = 1; iel <= count; ++iel) {
        const int n = element_nodes(iel, nodes);
        bool holds = false;
        for (int k = 0; k < n && !holds; ++k) {
            // Slots start at 1, so searching for (node, 0) lands on the node's first pair when it
            // has one, or on the next larger node otherwise.
            auto it = std::lower_bound(obs.begin(), obs.end(), std::make_pair(nodes[k], 0));
            holds = it != obs.end() && it->first == nodes[k];
        }
        if (holds) w.elements.push_back(iel);
    }
    return w.elements;
}

}  // namespace

// A call handles one domain: it prepares the shared arrays, fills that domain's block of them in a
// parallel element loop, then sums the well values serially, writes the file and turns the sums
// into means. The well step reads tt_pdf, so it has to follow the element loop.
void travel_time_pdf_eval(int code, int s, double t) {
    // Codes above 20 carry the dimension in their last digit: 22 gives 2 and 21 gives 1, while 3
    // and 2 are the dimension themselves.
    const int dim = code > 20 ? code - 20 : code;
    const int np = npm();

    // Observation-well arrays, on the first step.
    if (vd::first_timestep && vd::nobsw > 0 && !vd::owpdf.allocated()) {
        const int slots = observation_slots();
        // Each allocation runs after the previous one succeeded, so check_alloc receives the first
        // failing status.
        int status = vd::owpdf.allocate(slots);
        if (status == 0) status = vd::nowpdf.allocate(slots);
        if (status == 0) status = vd::owpdf_olf.allocate(slots);
        if (status == 0) status = vd::nowpdf_olf.allocate(slots);
        if (status == 0) status = vd::owpdfunit.allocate(2 * slots);
        check_alloc(status, "owpdf,nowpdf");
    }
    const bool wells = vd::owpdf.allocated() && vd::owpdf.size() > 0;
    if (wells && dim == 3) vd::owpdf.fill(0.0), vd::nowpdf.fill(0);
    // Fractures also have dim 2, so a fracture call clears the overland well values too. The
    // overland call has to come after it for its means to survive the step.
    if (wells && dim == 2) vd::owpdf_olf.fill(0.0), vd::nowpdf_olf.fill(0);

    // The per-element arrays hold the domains one after another: porous medium, fractures,
    // overland, channels. With np = 100 and nfe = 20, overland element 5 sits at 100 + 20 + 5 =
    // 125.
    int count = 0, offset = 0;
    switch (code) {
        case code_pm:
            count = np;
            break;
        case code_frac:
            count = vd::nfe, offset = np;
            break;
        case code_olf:
            count = vd::nolfe, offset = np + vd::nfe;
            break;
        case code_chan:
            count = vd::channe, offset = np + vd::nfe + vd::nolfe;
            break;
        default:
            fatalerror("travel_time_pdf_eval: unknown domain code " + std::to_string(code) + ".");
    }

    // All-domain arrays; the control-plane measures are set on the step that creates them.
    bool first = vd::first_timestep;
    if (!vd::tt_pdf.allocated()) {
        const int all = np + vd::nfe + vd::nolfe + vd::channe;
        allocate_zeroed(vd::loc_pdf, all, "tt_pdf,control_plane_area,edges,loc_pdf");
        allocate_zeroed(vd::tt_pdf, all, "tt_pdf,control_plane_area,edges,loc_pdf");
        allocate_zeroed(vd::control_plane_area, all, "tt_pdf,control_plane_area,edges,loc_pdf");
        first = true;
    }
    const int pmn = pm_nodes();
    const int* edge_table = pmn == 8 ? bedges : pmn == 6 ? wedges : tedges;
    // Each edge is a pair of node numbers, hence the 2 * nedges entries: 24 for eight nodes, 18
    // for six and 12 for four.
    const int nedges = pmn == 8 ? 12 : pmn == 6 ? 9 : 6;
    if (code == code_pm && vd::edges.size() != 2 * nedges) {
        check_alloc(vd::edges.allocate(2 * nedges), "tt_pdf,control_plane_area,edges,loc_pdf");
        for (int k = 0; k < 2 * nedges; ++k) vd::edges(k + 1) = edge_table[k];
    }

    std::string file, description;
    if (vd::do_output) {
        // The index advances on every call of an output step, channels included, although the
        // write below skips channels.
        ++vd::iptrav;
        const char* stem = code == code_pm     ? "o.lp_pm."
                           : code == code_frac ? "o.lp_frac."
                           : code == code_olf  ? "o.lp_olf."
                                               : "o.lp_chan.";
        file = rt::rtrim(vd::prefix) + stem + vr_data::outputtimeindex(vd::iptrav);
        description = rt::list_text(t) + " " + rt::rtrim(vd::spname(s));
        if (description.size() > 80) description.resize(80);
    }

    const std::vector<std::pair<int, int>> obs = wells && (code == code_pm || code == code_olf)
                                                     ? observation_nodes(code == code_olf)
                                                     : std::vector<std::pair<int, int>>{};

    // Shape functions at the centre of each element kind.
    CentreShapes shapes;
    // Channels run on one thread, and a thread setting below 1 also falls back to one.
    const int nthreads = code == code_chan || vd::numthread < 1 ? 1 : vd::numthread;
#pragma omp parallel for num_threads(nthreads) schedule(static)
    // Each iteration writes just its own position J of the shared arrays, so the threads need no
    // locking. Anything summed over elements belongs in the serial loop further down.
    for (int iel = 1; iel <= count; ++iel) {
        const int J = offset + iel;
        // nodes holds the unknowns used for ages and heads, below the porous-medium nodes that
        // carry coordinates. They differ where overland or channel nodes have unknowns of their
        // own.
        int nodes[8] = {}, below[8] = {};
        double coo[24] = {}, conce[8] = {};
        int n = 0;
        double depth = 0.0;  // mean volumetric depth of an overland element
        double chan_factor = 1.0;
        int p = iel;
        switch (code) {
            case code_pm:
                n = pmn;
                for (int k = 1; k <= n; ++k) nodes[k - 1] = below[k - 1] = pm_node(k, iel);
                // Porosity and saturation belong to the element that was split. With eight-node
                // elements cut into six tetrahedra, tetrahedron 13 gives (13 - 1) / 6 + 1 = 3.
                p = pm_parent(iel);
                break;
            case code_frac:
                n = frac_nodes(iel);
                for (int k = 1; k <= n; ++k) nodes[k - 1] = below[k - 1] = vd::inf(k, iel);
                break;
            case code_olf: {
                n = olf_nodes(iel);
                const double h = vr_data::gettotalobsheight(iel);
                for (int k = 1; k <= n; ++k) {
                    const int m = olf_unknown(vd::inolf(k, iel));
                    nodes[k - 1] = m;
                    below[k - 1] = olf_pm_node(m);
                    depth += volume_depth(olf_depth(m, below[k - 1]), h);
                }
                depth /= n;
                break;
            }
            default: {
                n = 2;
                double h[2], ho[2], z[2], f2[2], f1[2], cv[2];
                int up = 0;
                for (int k = 1; k <= 2; ++k) {
                    const int pmn_k = vd::chanin(k, iel);
                    const int u = vd::chancplscheme != 0 ? vd::pmchanlink(pmn_k) : pmn_k;
                    nodes[k - 1] = u;
                    below[k - 1] = pmn_k;
                    h[k - 1] = vd::hnew(u);
                    ho[k - 1] = vd::hold(u);
                    z[k - 1] = vd::elev(pmn_k);
                }
                chan_factor = 0.5 * dlac(below[0], below[1]);
                if (!vd::saturated) {
                    compute_nlterms_channel(h, ho, z, f2, f1, cv, up, vd::chanzonenum(iel));
                    chan_factor *= 0.5 * (f1[0] + f1[1]);
                }
            }
        }
        // The coordinates for the control plane and the 2-D areas.
        const bool coordinates = first || code == code_frac || code == code_olf;
        for (int k = 0; k < n; ++k) {
            // Ages are stored species by species: with nunk = 1000, unknown 7 of species 2 is at
            // 1007.
            conce[k] = vd::cnew(age_pos(s, nodes[k]));
            if (!coordinates) continue;
            coo[3 * k] = vd::x(below[k]);
            coo[3 * k + 1] = vd::y(below[k]);
            coo[3 * k + 2] = vd::z(below[k]);
        }
        const std::span<const double> sh = shapes.of(n, dim);
        // initmass must be nonzero, as it divides every density of the call.
        const double c = element_lib::fe_interp(std::span<const double>(conce, n), sh) / vd::initmass;

        // Water content.
        double water = 0.0;
        if (code == code_pm) {
            // This is water per unit of bulk volume, without the element's volume, which fits the
            // L^-3 unit given to the writer. Fractures and overland multiply by their area
            // instead. Porosity is looked up per element when variable, otherwise per property
            // number.
            water = static_cast<double>(vd::por(vd::por_variable ? p : vd::iprop(p))) * vd::satpm(p);
        } else if (code == code_frac) {
            water = face_area(coo, n) * vd::ap(iel) * vd::satfrac(iel);
        } else if (code == code_olf) {
            double area = 0.0;
            if (n == 4) {
                const auto L = [&below](int i, int j) { return dlac(below[i - 1], below[j - 1]); };
                // Multiplies the means of opposite sides: sides of 10, 10 and 4, 4 give 20 * 0.25
                // * 8 = 40.
                area = (L(2, 1) + L(4, 3)) * 0.25 * (L(4, 1) + L(3, 2));
            } else {
                area = face_area(coo, 3);
            }
            water = area * depth;
        } else {
            water = chan_factor;
        }
        vd::loc_pdf(J) = c * water;

        Point3 v;
        if (code == code_pm) {
            v = vd::tetra ? Point3{vd::vxtet(iel), vd::vytet(iel), vd::vztet(iel)}
                          : Point3{vd::vx(iel), vd::vy(iel), vd::vz(iel)};
        } else if (code == code_frac) {
            v = {vd::vflong(iel), vd::vflat(iel), 0.0};
        } else if (code == code_olf) {
            v = {vd::volong(iel), vd::volat(iel), 0.0};
        } else {
            v = {0.5 * (vd::qbc_head(nodes[0]) + vd::qbc_head(nodes[1])), 0.0, 0.0};
        }

        // The section passes through the element centre and is set by the direction of v at this
        // moment. Later calls reuse the stored measure and update just the concentration and the
        // speed. Channels keep the measure 1, and impmat gives 0, which makes the porous-medium
        // tt_pdf zero.
        if (first) {
            Point3 centre;
            double cx[3];
            element_lib::xloc2glo(cx, 3, coo, 3, sh);
            centre = {cx[0], cx[1], cx[2]};
            double measure = 1.0;
            if (code == code_pm)
                measure = vd::impmat ? 0.0 : section_area(coo, edge_table, nedges, centre, v);
            else if (code == code_frac)
                measure = section_width(coo, n, centre, v) * vd::ap(iel);
            else if (code == code_olf)
                measure = section_width(coo, n, centre, v) * depth;
            vd::control_plane_area(J) = measure;
        }
        // For c = 0.002, v = (3, 4, 0) and a measure of 10 the density is 0.002 * 5 * 10 = 0.1.
        vd::tt_pdf(J) = c * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * vd::control_plane_area(J);
    }

    // The wells' sums, in element order, over the elements that hold a well node.
    if (!obs.empty()) {
        rt::Array<double>& sum = code == code_pm ? vd::owpdf : vd::owpdf_olf;
        rt::Array<int>& cnt = code == code_pm ? vd::nowpdf : vd::nowpdf_olf;
        // Must number nodes as observation_nodes does, overland unknowns included, or the searches
        // would miss the well nodes.
        const auto element_nodes = [code, pmn](int iel, int* nodes) {
            if (code == code_pm) {
                for (int k = 1; k <= pmn; ++k) nodes[k - 1] = pm_node(k, iel);
                return pmn;
            }
            const int n = olf_nodes(iel);
            for (int k = 1; k <= n; ++k) nodes[k - 1] = olf_unknown(vd::inolf(k, iel));
            return n;
        };
        for (const int iel : well_elements(code, count, obs, first, element_nodes)) {
            int nodes[8] = {};
            const int n = element_nodes(iel, nodes);
            const double pdf = vd::tt_pdf(offset + iel);
            for (int k = 0; k < n; ++k) {
                auto it = std::lower_bound(obs.begin(), obs.end(), std::make_pair(nodes[k], 0));
                // A node listed twice in the element adds once.
                bool repeated = false;
                for (int j = 0; j < k; ++j) repeated = repeated || nodes[j] == nodes[k];
                if (repeated) continue;
                // Walks over neighbouring pairs of the same node, so each well that shares it
                // receives the value in its own slot.
                for (; it != obs.end() && it->first == nodes[k]; ++it) {
                    sum(it->second) += pdf;
                    cnt(it->second) += 1;
                }
            }
        }
    }

    if (vd::do_output && code != code_chan) {
        // Inclusive bounds of the domain's block in loc_pdf; with an offset of 100 and 20 elements
        // they are 101 and 120.
        const int first_e = offset + 1, last_e = offset + count;
        if (code == code_pm)
            vd::outfilewriter.binaryfilereal8(file, outfiletrackermod::var_location_cell, vd::loc_pdf, 1,
                                              count, unitsparsermod::parseunits("L^-3"));
        else
            vd::outfilewriter.binaryfilereal8(file, outfiletrackermod::var_location_cell, vd::loc_pdf, 1,
                                              count);
        tnwbinaryfilemod::write_r8_1d(file, description, first_e, last_e, vd::loc_pdf);
    }

    // Turns sums into plain means, not weighted by element size: 0.2, 0.4 and 0.6 from three
    // elements give 0.4. A slot without contributions keeps its 0, and the test avoids dividing by
    // zero.
    if (wells && code == code_pm)
        for (int k = 1; k <= vd::owpdf.size(); ++k)
            if (vd::nowpdf(k) != 0) vd::owpdf(k) /= vd::nowpdf(k);
    if (wells && code == code_olf)
        for (int k = 1; k <= vd::owpdf_olf.size(); ++k)
            if (vd::nowpdf_olf(k) != 0) vd::owpdf_olf(k) /= vd::nowpdf_olf(k);
}

}  // namespace tnw
