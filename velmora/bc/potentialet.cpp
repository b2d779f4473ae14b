// The potential evapotranspiration condition (type 22), applied with the evapotranspiration model.
#include "velmora/bc/potentialet.h"

#include <algorithm>
#include <array>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using Stage = PetStage;

// Open demand summed over positions lo..hi.
double open_demand(const Vec8& avail, int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += avail(i);
    return s;
}

// Walks the faces of condition ibc through the stages surface water, root zone top-down and soil
// top-down, handing every flux to the sink:
//   sink.face(f)                         once per face, after its areas and rates are known;
//   sink.flux(stage, f, u, n, q, q_p)    each flux q >= 0 (twin q_p) taken at unknown u, whose
//                                        porous-medium node is n (the face node for the surface);
//   sink.unmet(d)                        the demand a face leaves open when its column runs out.
//   own_olf: the face nodes' surface water is at their overland unknowns (else at the nodes).
template <class Sink>
void walk_faces(int ibc, int panel, Sink& sink, bool own_olf = vr_data::olf_scheme != 0) {
    using namespace vr_data;
    const int nz = nzones_etprop;
    rt::Array<double> mcc, bcc;
    mcc.allocate(std::max(nz, 1));
    bcc.allocate(std::max(nz, 1));
    compute_mcc_et_time(nz, mcc);
    compute_bcc_et_time(nz, bcc);
    compute_rootdepth_et_time();

    const auto& list = bc_data::bc_facelist(ibc);
    const bool dual = bc_data::bc_domain(ibc) == 3;
    const int half = nln / 2;
    const int nlayer = ne2d > 0 ? ne / ne2d : 0;
    for (int i = 1; i <= list.size; ++i) {
        PetFace f;
        f.element = list.element(i);
        const int e = f.element;
        const int zone = ipm_et_id_elem(e);
        double x = 0.0, y = 0.0, zc = 0.0, area = 0.0;
        std::array<float, 4> w{};
        faces::getfaceinfo(e, list.face(i), f.count, f.nodes, x, y, zc, area, f.parea, w);
        double v = 0.0;
        getbcpointvalue(ibc, panel, i, x, y, zc, v);
        f.pet = std::max(0.0, v);
        f.ecan = ecan_et(e);
        const double lai = getlaivalue(e);
        const int nnf = f.count;
        Vec8 avail;
        for (int k = 1; k <= nnf; ++k) {
            f.aw(k) = f.aw(nnf + k) = w[k - 1] * f.parea;
            avail(nnf + k) = f.aw(k) * (f.pet - f.ecan);
        }
        sink.face(f);
        if ((f.pet - f.ecan) * f.parea <= 0.0) continue;

        Vec8 krel;
        if (overland_flow) {
            Vec8 depth, depth_p, es, es_p;
            IVec8 uo;
            for (int k = 1; k <= nnf; ++k) {
                const int node = f.nodes[k - 1];
                uo(nnf + k) = own_olf ? link_pm2olf(node) : node;
                depth(nnf + k) = comp_min_depth(hnew(uo(nnf + k)));
                depth_p(nnf + k) = depth(nnf + k) + epsilon;
            }
            compute_evaporation_olf(e, ipm_olf_elem_map(e), nnf, f.aw, depth, depth_p, f.pet, avail, es, es_p,
                                    lai, mcc(zone), bcc(zone), krel);
            for (int k = 1; k <= nnf; ++k)
                sink.flux(Stage::surface, f, uo(nnf + k), f.nodes[k - 1], es(nnf + k), es_p(nnf + k));
            if (open_demand(avail, nnf + 1, 2 * nnf) <= 0.0) continue;
        }

        Vec8 sw, sw_p, t, t_p;
        IVec8 u, n;
        double ttot = 0.0;
        bool finished = false;
        for (int j = 0; j < nlayer; ++j) {
            const int el = e - j * ne2d;
            if (rdf_et_el(el) <= 0.0) break;
            layer_saturations(el, dual, sw, sw_p, u, n);
            compute_transpiration(el, nln, f.aw, por(iprop(el)), sw, sw_p, f.pet, t, t_p, avail, lai,
                                  mcc(zone), bcc(zone));
            for (int m = half + 1; m <= nln; ++m) {
                sink.flux(Stage::transpiration, f, u(m), n(m), t(m), t_p(m));
                ttot += t(m);
            }
            if (open_demand(avail, half + 1, nln) <= 0.0) {
                finished = true;
                break;
            }
        }
        if (finished) continue;

        for (int j = 0; j < nlayer; ++j) {
            const int el = e - j * ne2d;
            if (edf_et_el(el) <= 0.0) break;
            layer_saturations(el, dual, sw, sw_p, u, n);
            compute_evaporation(el, nln, f.aw, por(iprop(el)), sw, sw_p, f.pet, t, t_p, avail, lai, ttot,
                                mcc(zone), bcc(zone), krel);
            for (int m = half + 1; m <= nln; ++m) sink.flux(Stage::evaporation, f, u(m), n(m), t(m), t_p(m));
            if (open_demand(avail, half + 1, nln) <= 0.0) {
                finished = true;
                break;
            }
        }
        if (!finished) sink.unmet(open_demand(avail, half + 1, nln));
    }
}

// Index into the per-overland-node arrays of the overland node that porous-medium node n carries,
// or 0 when it has no overland unknown of its own.
int olf_index(int n) {
    using namespace vr_data;
    if (!overland_flow || olf_scheme == 0 || n <= 0 || !link_pm2olf.allocated()) return 0;
    const int v = link_pm2olf(n);
    if (v == 0) return 0;
    const int k = v - nn - nndual;
    return k >= 1 && k <= canopy_evap.size() ? k : 0;
}

// Top-layer node of the vertical line through porous-medium node n.
int column_top_node(int n) {
    using namespace vr_data;
    const int per = nn / nz;
    int s = n % per;
    if (s == 0) s = per;
    return s + nn - per;
}

// Applies each flux as a sink with its forward-difference derivative. The flow record holds the
// unknowns of the condition's face nodes; what is taken elsewhere (deeper layers, the overland
// unknowns) is remembered so that the shared accumulators can be emptied there.
struct ApplySink {
    std::vector<int> touched;

    void face(const PetFace& f) {
        using namespace vr_data;
        if (!overland_flow) return;
        for (int k = 1; k <= f.count; ++k) {
            const int v = link_pm2olf(f.nodes[k - 1]);
            if (v > 0) qbc_npet(v) += f.aw(k) * f.pet;
        }
    }
    void flux(Stage, const PetFace&, int u, int, double q, double q_p) {
        using namespace vr_data;
        if (u <= 0) return;
        qbc_potentialet(u) -= q;
        bc_data::scatterbcflowdata(u, -q);
        touched.push_back(u);
        gb(u) -= q;
        r(iadpiv(u)) += (q_p - q) / epsilon;
    }
    void unmet(double) {}
};

// Records each flux for the balance and the evapotranspiration output arrays.
struct BalanceSink {
    double total = 0.0;
    double pet = 0.0, canopy = 0.0, surface = 0.0, soil = 0.0, trans = 0.0, open = 0.0;

    void face(const PetFace& f) {
        using namespace vr_data;
        pet += f.pet * f.parea;
        canopy += f.ecan * f.parea;
        for (int k = 1; k <= f.count; ++k) {
            const int o = olf_index(f.nodes[k - 1]);
            if (o == 0) continue;
            canopy_evap(o) -= f.ecan * f.aw(k);
            tot_et(o) -= f.ecan * f.aw(k);
            stor_int_olfnodes(o) -= del_storint_et(f.element) * f.aw(k) / delta;
        }
    }
    void flux(Stage s, const PetFace&, int, int n, double q, double) {
        using namespace vr_data;
        total -= q;
        if (s == Stage::surface) {
            surface += q;
            if (const int o = olf_index(n)) {
                surf_evap(o) -= q;
                tot_et(o) -= q;
            }
            return;
        }
        rt::Array<double>& per_node = s == Stage::transpiration ? pm_trans_3d : pm_evap_3d;
        rt::Array<double>& per_olf = s == Stage::transpiration ? pm_trans : pm_evap;
        (s == Stage::transpiration ? trans : soil) += q;
        if (per_node.allocated()) per_node(n) += q;
        if (const int o = olf_index(column_top_node(n))) {
            per_olf(o) -= q;
            tot_et(o) -= q;
        }
    }
    void unmet(double d) { open += d; }
};

// Hands the walk's calls on to a sink of the public interface.
struct ForwardSink {
    PetWalkSink& to;
    void face(const PetFace& f) { to.face(f); }
    void flux(Stage s, const PetFace& f, int u, int n, double q, double q_p) { to.flux(s, f, u, n, q, q_p); }
    void unmet(double d) { to.unmet(d); }
};

}  // namespace

void potentialetwalk(int ibc, int panel, PetWalkSink& sink, bool own_olf) {
    ForwardSink f{sink};
    walk_faces(ibc, panel, f, own_olf);
}

void layer_saturations(int el, bool dual, Vec8& sw, Vec8& sw_p, IVec8& u, IVec8& n) {
    using namespace vr_data;
    for (int m = nln / 2 + 1; m <= nln; ++m) {
        n(m) = in(m, el);
        u(m) = dual ? link_pm2d(n(m)) : n(m);
        // A node without a dual partner holds no water to take.
        sw(m) = u(m) > 0 ? sw_from_pw(iprop(el), hnew(u(m))) : 0.0;
        sw_p(m) = u(m) > 0 ? sw_from_pw(iprop(el), hnew(u(m)) + epsilon) : 0.0;
    }
}

void setbc_potentialet(int ibc, int panel) {
    ApplySink sink;
    walk_faces(ibc, panel, sink);
    bc_data::bc_flow(ibc).gatherbcflowdata();
    // Sinks at unknowns outside the record must not reach the record of a later condition.
    for (int u : sink.touched) {
        bc_data::bc_flow_inflow(u) = 0.0;
        bc_data::bc_flow_outflow(u) = 0.0;
    }
}

void fbalbc_potentialet(int ibc, int panel, double& outflow) {
    using namespace vr_data;
    BalanceSink sink;
    walk_faces(ibc, panel, sink);
    outflow = sink.total;
    qbc_total_pet(ibc) = sink.pet;
    qbc_total_aet(ibc) = sink.pet - sink.open;
    const bool buffered = etdetailinfo && detailedetbuf.allocated();
    const bool debug = idbget.allocated() && idbget(ibc) > 0;
    if (!buffered && !debug) return;
    const std::string row = rt::fmt("(ES23.15E3,6ES20.10E3)", sim_time, sink.pet, qbc_total_aet(ibc),
                                    sink.canopy, sink.surface, sink.soil, sink.trans);
    if (buffered) detailedetbuf(ibc).writestring(row);
    if (debug) rt::write_line(idbget(ibc), row);
}

}  // namespace tnw
