// The per-step concentration series of observation wells and interpolated observation points,
// called by the output bookkeeping after every accepted step of a run with transport.
#include "velmora/results/obsseries.h"

#include <string>

#include "rt/array.h"
#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/obspoints.h"

namespace tnw {

namespace {

namespace vd = vr_data;
namespace es = elementsearchmod;
using obsrows::missing;
using obsrows::Row;

const char* const detected = " > detection threshold";

bool colloid(int s) {
    // The allocation test comes first because the array may not exist, in which case no species is
    // a colloid.
    return vd::is_colloid.allocated() && vd::is_colloid(s) != 0;
}

// Two values per node: mobile and immobile zone.
bool two_zones() {
    return vd::dual_porosity || vd::isotope_fractionation;
}

// Fluid density at node n as the observation files report it.
double density_at(int n) {
    if (vd::irelconc != 0) {
        // irelconc is the 1-based number of the species that sets the density, 0 for none. The
        // result is relative to 1: with gamdens = 0.025 and c at half of cmax it is 1.0125. cmax
        // must not be 0 on this path.
        const double c = vd::cnew((vd::irelconc - 1) * vd::nunk + n);
        return 1.0 + vd::gamdens * c / vd::cmax;
    }
    return vd::rhof(n);
}

}  // namespace

// Writes one species per call. For each node the row grows from the porous medium through dual,
// overland and fracture partners to density, coordinates and node number, and a missing partner
// still fills its column.
void writetransportobspoints(int species) {
    if (vd::nobsw < 1) return;
    const int s = species;
    // cnew holds one block of nunk unknowns per species. With nunk = 1000, species 3 starts after
    // 2000, so its node 5 is entry 2005.
    const int off = (s - 1) * vd::nunk;
    const double t = vd::detection_threshold_conc;
    // The travel-time values of the observation nodes stand for the age species while the analysis
    // keeps its element densities.
    const bool ages = s == vd::age_isp && vd::travel_time && vd::tt_pdf.allocated() && vd::owpdf.allocated();
    int next_age = 0;  // position in owpdf, over the nodes of all wells
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int unit = vd::iobswc(w, s);
        const int count = vd::nn_obsw(w);
        obsrows::zone_line(unit, w);
        for (int k = 1; k <= count; ++k) {
            const int n = vd::jobs(w, k);
            // Advances for every node of every well, whether or not ages are written, since owpdf
            // is read in exactly this order. Skipping a node before this line would give all later
            // nodes a wrong age.
            ++next_age;
            const double v = ages ? vd::owpdf(next_age) : vd::cnew(off + n);
            Row r;
            if (count == 1) r.time(vd::sim_time);
            const auto put = [&r](double x) { r.value(x); };
            bool marked = false;
            // The zone pair takes precedence over the colloid pair, and it prints cnew even for
            // the age species.
            if (two_zones()) {
                put(vd::cnew(off + n));
                put(vd::cimnew(off + n));
                marked = vd::cnew(off + n) > t || vd::cimnew(off + n) > t;
            } else if (colloid(s)) {
                put(vd::cnew(off + n));
                put(vd::csolid(n, s));
                // The comparison with the threshold is strict, so a value equal to it leaves the
                // row unmarked.
                marked = v > t;
            } else {
                // With redox capacity the column holds the concentration, also for the age
                // species.
                put(vd::simulate_redox_capacity ? vd::cnew(off + n) : v);
                marked = v > t;
            }
            // The redox column follows the pair whichever pair the node carries.
            if (vd::simulate_redox_capacity) put(vd::redox_capacity_nodal(off + n));
            if (vd::dual_continuum) {
                const int d = vd::link_pm2d(n);
                put(d != 0 ? vd::cnew(off + d) : missing);
                // Indexed by the porous-medium node n, not by d; d only tells whether the partner
                // exists.
                if (colloid(s)) put(d != 0 ? vd::csolid_dual(n, s) : missing);
                if (d != 0 && vd::cnew(off + d) > t) marked = true;
            }
            if (vd::overland_flow) {
                const int o = vd::link_pm2olf(n);
                // Only scheme 1 has overland unknowns of its own; otherwise the column repeats the
                // concentration of node n.
                if (vd::olf_scheme == 1)
                    put(o != 0 ? vd::cnew(off + o) : missing);
                else
                    put(vd::cnew(off + n));
                if (o != 0 && vd::cnew(off + o) > t) marked = true;
            }
            if (vd::fractures && vd::frac_scheme == 1) {
                const int f = vd::link_pm2frac(n);
                put(f != 0 ? vd::cnew(off + f) : missing);
            }
            // Density and viscosity come as a pair; a constant viscosity is repeated in each row
            // to keep the column.
            if (vd::density) {
                put(density_at(n));
                put(vd::const_visc ? vd::visc : vd::viscf(n));
            }
            for (double x : {vd::x(n), vd::y(n), vd::z(n), vd::z(obsrows::top_node(n))}) put(x);
            r.text(rt::fmt("(1X,I0)", n));
            // The mark follows the node number at the very end, so the numeric columns stay in
            // place whether it is there or not.
            if (vd::obs_nodes_flagged_on_detection && marked) r.text(detected);
            rt::write_line(unit, rt::rtrim(r.str()));

            if (vd::pestfiles) {
                Row p;
                p.time(vd::sim_time);
                // Takes the concentration from cnew even when the row above shows a travel-time
                // value.
                for (double x : {vd::cnew(off + n), vd::x(n), vd::y(n), vd::z(n)}) p.value(x);
                // Species, well and node are all needed, as the lines of every call share one
                // unit.
                p.text(rt::fmt("(1X,I0,1X,I0,1X,I0,1X,A)", s, w, n, rt::rtrim(vd::obs_well_name(w))));
                rt::write_line(vd::ipestc, rt::rtrim(p.str()));
            }
        }
    }
}

void updateinterpobspointtrans() {
    using namespace interpolatedobspoint;
    if (nobs < 1) return;
    const int nn = vd::nn;

    // Ages of the travel-time analysis: the element densities averaged onto the nodes.
    rt::Array<double> agenodal;
    // Without the analysis agenodal stays unallocated, and the choice of c1 below relies on that
    // to fall back to cnew.
    if (vd::travel_time && vd::tt_pdf.allocated()) {
        rt::Array<int> count;
        int status = agenodal.allocate(nn);
        // The second allocation is tried only after the first succeeded, so a failure of either
        // reaches the one check.
        if (status == 0) status = count.allocate(nn);
        check_alloc(status, "Interpolated observation point nodal conc array");
        agenodal.fill(0.0);
        count.fill(0);
        for (int e = 1; e <= vd::ne; ++e)
            for (int k = 1; k <= vd::nln; ++k) {
                const int node = vd::in(k, e);
                // Sums first and divides later: a node shared by two elements of densities 2 and 4
                // ends at 6 / 2 = 3. Elements count equally, whatever their size.
                agenodal(node) += vd::tt_pdf(e);
                count(node) += 1;
            }
        // A node of no element keeps 0.
        for (int node = 1; node <= nn; ++node)
            if (count(node) > 0) agenodal(node) /= count(node);
    }

    // The porous-medium values of one species block of a nodal array.
    rt::Array<double> block;
    check_alloc(block.allocate(nn), "Interpolated observation point nodal conc array");
    // Copies the first nn entries of block m, because the interpolation reads an array by plain
    // node number. With nunk = 1200 and nn = 1000, species 2 gives entries 1201 to 2200. The
    // returned reference is the shared buffer, so a result must be interpolated before the next
    // call overwrites it.
    const auto take = [&block, nn](const rt::Array<double>& a, int m) -> const rt::Array<double>& {
        const int off = (m - 1) * vd::nunk;
        for (int node = 1; node <= nn; ++node) block(node) = a(off + node);
        return block;
    };
    // Fills the same buffer, so the rule of take holds here too; csolid has the species as its
    // second index and needs no offset.
    const auto take_solid = [&block, nn](int m) -> const rt::Array<double>& {
        for (int node = 1; node <= nn; ++node) block(node) = vd::csolid(node, m);
        return block;
    };

    const double t = vd::detection_threshold_conc;
    // As for the flow rows, a point slightly outside its element takes the nearest face's value.
    es::usenearest = true;
    for (int i = 1; i <= nobs; ++i) {
        const InterpolatedObsPoint& pt = points(i);
        const auto at = [&pt](const rt::Array<double>& v) {
            return es::interpelement3dindex(pt.element, pt.x, pt.y, pt.z, v);
        };
        for (int m = 1; m <= vd::nspeciesmob; ++m) {
            Row r;
            r.time(vd::sim_time);
            // Nodal ages replace the concentration only when the row carries no zone pair, redox
            // capacity or colloid column.
            const double c1 = (m == vd::age_isp && agenodal.allocated() && !two_zones() &&
                               !vd::simulate_redox_capacity && !colloid(m))
                                  ? at(agenodal)
                                  : at(take(vd::cnew, m));
            r.value(c1);
            bool marked = c1 > t;
            if (two_zones()) {
                const double c2 = at(take(vd::cimnew, m));
                r.value(c2);
                // Either zone above the threshold is enough to mark the row.
                marked = marked || c2 > t;
            } else if (colloid(m)) {
                r.value(at(take_solid(m)));
            }
            // The redox column follows the values whichever pair the point carries.
            if (vd::simulate_redox_capacity) r.value(at(take(vd::redox_capacity_nodal, m)));
            for (double v : {pt.x, pt.y, pt.z, pt.zsurf}) r.value(v);
            r.text(rt::fmt("(2X,I0)", pt.element));
            if (vd::obs_nodes_flagged_on_detection && marked) r.text(detected);
            // Each species has its own file for the point, hence a unit per m.
            rt::write_line(pt.transunits(m), rt::rtrim(r.str()));
        }
    }
    // Switched off again for other callers; the loop must not be left before this.
    es::usenearest = false;
}

}  // namespace tnw
