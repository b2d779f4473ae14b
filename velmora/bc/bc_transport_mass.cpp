// Advective transport terms and moved masses of the flow boundary conditions.
#include "velmora/bc/bc_transport_mass.h"

#include <algorithm>
#include <cstdint>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::bc_data {

namespace vd = vr_data;

namespace {

inline double conc(const rt::Array<double>& c, int isp, int v) {
    return c(static_cast<std::int64_t>(isp - 1) * vd::nunk + v);
}

inline bool first_type(int v) {
    return vd::nodtyp_t(v) == 1;
}
inline bool third_type(int v) {
    return vd::type3.allocated() && vd::type3(v) != 0;
}

// Velocities are reversed (backward transport).
inline bool reversed() {
    return vd::sign_velo <= 0;
}

// Whether node v's row carries its boundary water in conservative form: control volumes, and the
// unknowns of channels, wells and tile drains, whose line elements move mass from node to node
// upstream (so that water leaving there must be taken out of the row and water entering at a held
// node is already in its reaction).
inline bool conservative(int v) {
    if (vd::cvolume) return true;
    auto in = [v](bool exists, int scheme, int s, int e) {
        return exists && scheme == 1 && v >= s && v <= e;
    };
    return in(vd::channelsexist, vd::chancplscheme, vd::chanstartnunk, vd::chanendnunk) ||
           in(vd::wellsexist, vd::wellcplscheme, vd::wellstartnunk, vd::wellendnunk) ||
           in(vd::tilesexist, vd::tilecplscheme, vd::tilestartnunk, vd::tileendnunk);
}

// The concentration at which water leaves a node in the solve: finite elements carry the outflow
// in their advective term at the step's time weighting, conservative rows in the new row.
inline double weighted_conc(int isp, int v) {
    if (conservative(v)) return conc(vd::cnew, isp, v);
    return (1.0 - vd::twc) * conc(vd::cold, isp, v) + vd::twc * conc(vd::cnew, isp, v);
}

// Outflow mass of every entry with outflow that skip() does not exclude; factor 0 books nothing but
// still visits the nodal flux. A species transported backward leaves where the water enters.
template <class Skip>
void outflow_mass(int isp, const bcflowdata& flow, double& mass, bool counted, Skip skip) {
    for (int i = 1; i <= flow.size(); ++i) {
        const int v = flow.node(i);
        if (v == 0 || skip(v)) continue;
        const double q = reversed() ? -flow.inflow(i) : flow.outflow(i);
        if (!(q < 0.0)) continue;
        const double m = counted ? vd::tempcorrection(isp, v) * q * weighted_conc(isp, v) : 0.0;
        vd::transbcflux(v, isp) += m;
        mass += m;
    }
}

// Whether the assembly of a specified-head condition cancels its inflow at free nodes (finite
// elements): for solutes, and for heat when entering water is taken as free of it.
inline bool inflow_cancelled(int isp) {
    const bool heat = vd::is_temperature.allocated() && vd::is_temperature(isp) != 0;
    return vd::spec_zero_conc_inflow || !heat;
}

// The nodes whose held-head reaction the open pass of each kind has taken (unallocated outside a
// pass).
rt::Array<std::uint8_t> held_taken_assembly, held_taken_balance;

rt::Array<std::uint8_t>& taken_of(held_head_pass::kind k) {
    return k == held_head_pass::assembly ? held_taken_assembly : held_taken_balance;
}

// Whether entry node v of a held-head record was taken by an earlier record of the pass; marks it.
bool taken_before(rt::Array<std::uint8_t>& taken, int v) {
    if (!taken.allocated() || taken.size() != vd::nunk) return false;
    if (taken(v) != 0) return true;
    taken(v) = 1;
    return false;
}

void flowbc_terms(int isp, const bcflowdata& flow, bool held) {
    for (int i = 1; i <= flow.size(); ++i) {
        const int v = flow.node(i);
        if (v == 0) continue;
        if (held && taken_before(held_taken_assembly, v)) continue;
        const double f = vd::tempcorrection(isp, v);
        const double qin = flow.inflow(i);
        const double qout = flow.outflow(i);
        double& diag = vd::r(vd::iadpiv(v));
        if (!conservative(v)) {
            if (first_type(v)) continue;
            double d = reversed() ? f * -qout : f * qin;
            if (third_type(v)) {
                // The zone's faces take back their own share of the element's inflow. The rest
                // of what the condition takes in at a node on an active zone face is the zone's
                // water too, and enters at its concentration; at a node outside every active
                // zone face it enters free of solute. A node in several records has one zone
                // share: each record takes what is left.
                if (reversed()) continue;
                double zone = 0.0;
                if (bc3_face_inflow.allocated()) {
                    zone = std::min(std::max(qin, 0.0), bc3_face_inflow(v));
                    bc3_face_inflow(v) -= zone;
                }
                d = f * (qin - zone);
                if (!(d > 0.0)) continue;
                if (bc3_face_area.allocated() && bc3_face_area(v) > 0.0) {
                    const double t = (qin - zone) * bc3_face_conc(v);
                    if (!vd::assemble_advection_only) {
                        vd::gb(v) += t;
                        if (vd::gb2.allocated()) vd::gb2(v) += t;
                    }
                    vd::cflbc3(isp) += t;
                    vd::transbcflux(v, isp) += t;
                }
            }
            // Cancels the element advection's inflow at the node's concentration, which is
            // time-weighted: weighted alike, so that the water enters free of solute at either level.
            if (vd::assemble_advection_only)
                vd::gb(v) -= vd::twc * d * conc(vd::cnew, isp, v);
            else
                diag += vd::twc * d;
            if (vd::twc != 1.0 && !vd::assemble_advection_only) {
                const double t = -(1.0 - vd::twc) * d * conc(vd::cold, isp, v);
                vd::gb(v) += t;
                if (vd::gb2.allocated()) vd::gb2(v) += t;
            }
        } else {
            if (first_type(v) || vd::nodtyp_t(v) == 2 || vd::bdlinktype(v) != 0) continue;
            const double d = reversed() ? f * -qin : f * qout;
            if (vd::assemble_advection_only)
                vd::gb(v) += d * conc(vd::cnew, isp, v);
            else
                diag -= d;
        }
    }
}

}  // namespace

held_head_pass::held_head_pass(kind k) : k_(k) {
    rt::Array<std::uint8_t>& taken = taken_of(k);
    if (taken.allocated()) taken.deallocate();
    if (vd::nunk < 1) return;
    check_alloc(taken.allocate(vd::nunk), "held-head pass marks");
    taken.fill(0);
}

held_head_pass::~held_head_pass() {
    rt::Array<std::uint8_t>& taken = taken_of(k_);
    if (taken.allocated()) taken.deallocate();
}

void set_flowbc_contribution_to_transport(int isp, const bcflowdata& flow) {
    flowbc_terms(isp, flow, false);
}

void set_specheadbc_contribution_to_transport(int isp, const bcflowdata& flow) {
    flowbc_terms(isp, flow, true);
    if (!vd::spec_zero_conc_inflow) return;
    for (int i = 1; i <= flow.size(); ++i) {
        const int v = flow.node(i);
        if (v == 0 || first_type(v) || vd::nodtyp_t(v) == 2 || third_type(v)) continue;
        const double q = reversed() ? -flow.outflow(i) : flow.inflow(i);
        if (!(q > 0.0)) continue;
        if (!vd::assemble_advection_only) vd::r(vd::iadpiv(v)) = 1e20;
        vd::gb(v) = 0.0;
        vd::nodtyp_t(v) = 1;
    }
}

void bcspecifiedheadmass(int isp, const bcflowdata& flow, double& massin, double& massout) {
    for (int i = 1; i <= flow.size(); ++i) {
        const int v = flow.node(i);
        if (v == 0 || taken_before(held_taken_balance, v)) continue;
        // A species transported backward moves against the water: a held node where water
        // leaves is where its mass enters.
        const double q = (reversed() ? -1.0 : 1.0) * (flow.inflow(i) + flow.outflow(i));
        const double f = vd::tempcorrection(isp, v);
        const double c = conc(vd::cnew, isp, v);
        double m = 0.0;
        bool leaving = q <= 0.0;
        if (!conservative(v)) {
            // With the solve's time weighting, so that the balance closes for any twc (0.5 gives
            // the mean of the two levels). Where the assembly cancelled the inflow (a free or
            // third-type node), the water entered free of solute: only its outflow moves mass.
            // Reversed, the assembly cancels the water leaving instead, and the species leaves
            // where the water enters.
            if (vd::ic(v) != 0) {
                if (!first_type(v) && inflow_cancelled(isp) && (!reversed() || !third_type(v))) {
                    const double out = reversed() ? -flow.inflow(i) : flow.outflow(i);
                    m = f * out * weighted_conc(isp, v);
                    leaving = true;
                } else if (!third_type(v) || q < 0.0) {
                    m = f * q * weighted_conc(isp, v);
                }
            }
        } else if (!first_type(v) && q < 0.0) {
            m = f * q * c;
        }
        vd::transbcflux(v, isp) += m;
        if (leaving)
            massout += m;
        else
            massin += m;
    }
}

void bcoutflowmass(int isp, const bcflowdata& flow, double& mass) {
    outflow_mass(isp, flow, mass, true, [](int) { return false; });
}

void bcbdlinkoutflowmass(int isp, const bcflowdata& flow, double& mass) {
    outflow_mass(isp, flow, mass, true, [](int v) { return vd::bdlinktype(v) != 0 || first_type(v); });
}

void bcfirsttypeinflowmass(int isp, const bcflowdata& flow) {
    for (int i = 1; i <= flow.size(); ++i) {
        const int v = flow.node(i);
        if (v == 0 || !first_type(v) || conservative(v)) continue;
        const double q = reversed() ? -flow.outflow(i) : flow.inflow(i);
        if (!(q > 0.0)) continue;
        vd::gb(v) += vd::tempcorrection(isp, v) * q * weighted_conc(isp, v);
    }
}

void bcfreedrainagemass(int isp, const bcflowdata& flow, double& mass) {
    outflow_mass(isp, flow, mass, true, [](int v) { return conservative(v) && first_type(v); });
}

void bcpotentialetmass(int isp, const bcflowdata& flow, double& mass) {
    const bool heat = vd::is_temperature.allocated() && vd::is_temperature(isp) != 0;
    outflow_mass(isp, flow, mass, heat, [](int v) { return first_type(v); });
}

}  // namespace tnw::bc_data
