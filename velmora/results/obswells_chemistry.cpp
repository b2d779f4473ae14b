// Chemical-component and silica rows of the observation wells, written after every accepted step
// of a reactive transport run.

#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/obspoints.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// The zone line of a well of k nodes at the current time.
std::string zone_line(int w, int k) {
    // Only builds the text, unlike obsrows::zone_line, which writes it and decides whether one is
    // due; here the callers do that.
    return rt::fmt("(5A,I0)", "ZONE T=\"", rt::rtrim(vd::obs_well_name(w)),
                   "\", SOLUTIONTIME=", stringhelpersmod::tostring_r8(vd::sim_time), ", I=", k);
}

// The ten silica values of node n, of the porous medium or of the fractures.
std::vector<double> silica_values(int n, bool fracture) {
    // The cast comes before the product, which could exceed a 32-bit int in a large run: 3 *
    // 1000000000 is already above 2147483647. The species numbers count from 1.
    const double temp = vd::cnew(static_cast<std::int64_t>(vd::itemperature - 1) * vd::nunk + n);
    const double silica = vd::cnew(static_cast<std::int64_t>(vd::isilica - 1) * vd::nunk + n);
    if (fracture)
        return {temp,
                silica,
                vd::nodal_reac_ratef(n),
                vd::qz_fractionf(n),
                vd::nodal_ap_old(n),
                vd::abs_ap_change(n),
                vd::nodal_surfareaf_old(n),
                vd::x(n),
                vd::y(n),
                vd::z(n)};
    // Same order and same count as the fracture list, because both go through formats that expect
    // ten values before the node number.
    return {temp,
            silica,
            vd::nodal_reac_rate(n),
            vd::qz_fraction_old(n),
            vd::nodal_por_old(n),
            vd::abs_por_change(n),
            vd::nodal_surfarea_old(n),
            vd::x(n),
            vd::y(n),
            vd::z(n)};
}

bool is_fracture_node(int n) {
    // fracnode is read only in a run with fractures.
    return vd::fractures && vd::fracnode(n) != 0;
}

}  // namespace

void writechemobswells() {
    // The profile format has no time because the zone line above those rows gives it; the single
    // format starts with it.
    static const rt::Format profile("(4E18.9,1X,I0)");
    static const rt::Format single("(ES23.15E3,4E18.9E3,1X,I0)");
    for (int m = 1; m <= vd::ncspec; ++m) {
        // The component blocks of chemc are nn long, not nunk as in cnew: with nn = 1000,
        // component 3 starts after entry 2000.
        const std::int64_t b = static_cast<std::int64_t>(m - 1) * vd::nn;
        for (int w = 1; w <= vd::nobsw; ++w) {
            const int unit = vd::iobswchem(w, m);
            const int k = vd::nn_obsw(w);
            if (k >= 2) {
                rt::write_line(unit, zone_line(w, k));
                for (int j = 1; j <= k; ++j) {
                    const int n = vd::jobs(w, j);
                    rt::write_line(unit, rt::fmt(profile, vd::chemc(b + n), vd::x(n), vd::y(n), vd::z(n), n));
                }
            } else if (k == 1) {
                // Rows of later steps continue this one zone, so it is opened only once and not
                // when appending.
                if (vd::first_timestep && !vd::appendoutput)
                    rt::write_line(unit, rt::fmt("(3A)", "ZONE T=\"", rt::rtrim(vd::obs_well_name(w)), "\""));
                const int n = vd::jobs(w, 1);
                rt::write_line(
                    unit, rt::fmt(single, vd::sim_time, vd::chemc(b + n), vd::x(n), vd::y(n), vd::z(n), n));
            }
        }
    }
}

void writesilicaobswells() {
    static const rt::Format single("(ES23.15E3,10E18.9E3,I5)");
    static const rt::Format profile("(10ES20.10E3,I5)");
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int k = vd::nn_obsw(w);
        if (k == 1) {
            const int n = vd::jobs(w, 1);
            // A one-node well gets no zone line here at any step, just its row with the time.
            rt::write_line(vd::iobswqz(w), rt::fmt(single, vd::sim_time, silica_values(n, false), n));
            if (is_fracture_node(n))
                rt::write_line(vd::iobswqzf(w), rt::fmt(single, vd::sim_time, silica_values(n, true), n));
        } else if (k >= 2) {
            rt::write_line(vd::iobswqz(w), zone_line(w, k));
            // The fracture file gets the zone when the well has a fracture node.
            bool any_fracture = false;
            // The zone line has to precede the rows, so the nodes are scanned once before any row
            // is written.
            for (int j = 1; j <= k; ++j) any_fracture = any_fracture || is_fracture_node(vd::jobs(w, j));
            if (any_fracture) rt::write_line(vd::iobswqzf(w), zone_line(w, k));
            for (int j = 1; j <= k; ++j) {
                const int n = vd::jobs(w, j);
                rt::write_line(vd::iobswqz(w), rt::fmt(profile, silica_values(n, false), n));
                // Each node writes a porous-medium row; only a fracture node adds a second one,
                // under the same node number, to the fracture file.
                if (is_fracture_node(n))
                    rt::write_line(vd::iobswqzf(w), rt::fmt(profile, silica_values(n, true), n));
            }
        }
    }
}

}  // namespace tnw
