// Time-panelled values of the first-, second- and third-type transport zones, and the set-up checks
// of the transport boundary input.
#include "velmora/transport/transport_bc_values.h"

#include <cmath>
#include <string>

#include "rt/listio.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// First-type panel values below this mean "not set": the zone imposes nothing then.
constexpr double kNotSet = -100.0;

// The offset from c_sat scales with the gap to c_ref: with c_sat 10, c_ref 2 and c_rand_percent
// 0.5, a random number of 0.75 gives 10 + 0.25 * 8 * 0.5 = 11, and 0.5 gives c_sat itself. The
// number is looked up by k, so while the table stands the same k gives the same value again.
double random_value(int k) {
    return vd::c_sat + (vd::my_random_number(k) - 0.5) * (vd::c_sat - vd::c_ref) * vd::c_rand_percent;
}

}  // namespace

// The arrays are indexed (zone, panel, species). Both ends belong to a panel and the search stops
// at the first match, so with panels 0..10 and 10..20 the time 10 picks panel 1. With n = 0 the
// result is 0.
int zone_panel_inclusive(int n, const rt::Array3<double>& starts, const rt::Array3<double>& ends, int zone,
                         int isp, double t) {
    for (int k = 1; k <= n; ++k)
        if (starts(zone, k, isp) <= t && t <= ends(zone, k, isp)) return k;
    return 0;
}

// Temperature is imposed whatever the relax flags say. Silica follows its own flag, and the
// remaining species share relax_salt_bc1.
bool bc1_imposed(int isp) {
    if (isp == vd::itemperature) return true;
    if (isp == vd::isilica) return !vd::relax_silica_bc1;
    return !vd::relax_salt_bc1;
}

double bc1_entry_value(int z, int k, int isp) {
    return vd::rand_conc_used ? random_value(k) : vd::current_bc1_conc(z, isp);
}

// A kind with no entries is passed over, so its arrays are not read.
void set_concentrations_transport_bc(int isp) {
    if (vd::nbc1tot > 0) setconctransportbc1(isp);
    if (vd::nbc2tot > 0) setconctransportbc2(isp);
    if (vd::nbc3tot > 0) setconctransportbc3(isp);
}

// Three steps whose order matters: the zones at sim_time, then the old values of a fresh run's
// first step, and last the clearing of the node types for a relaxed species. nodtyp_t has no
// species index, so it describes the species set last and this must run again before another
// species is assembled.
void setconctransportbc1(int isp) {
    const int base = (isp - 1) * vd::nunk;
    const bool write = bc1_imposed(isp);

    // node_bc1 holds the entries of all zones end to end. With nbc1 = 3 and 2, zone 2 owns entries
    // 4 and 5, so the offset has to move on past inactive zones too.
    int offset = 0;
    for (int z = 1; z <= vd::nbc1_zones; ++z) {
        if (vd::rand_conc_used) {
            // Random values do not depend on the time panels, so the zone is active at any time.
            vd::zone_bc1_active(z) = true;
        } else {
            vd::zone_bc1_active(z) = false;
            const int p =
                zone_panel_inclusive(vd::nbc1_conc(z), vd::ton_bc1, vd::toff_bc1, z, isp, vd::sim_time);
            // A panel value of exactly -100 still counts as set; -100.5 leaves the zone inactive
            // even though its panel covers the time.
            if (p > 0 && vd::conc_bc1(z, p, isp) >= kNotSet) {
                // Under a decay chain the zone holds the chain's value of this step (bateman_bc).
                if (!vd::bateman) vd::current_bc1_conc(z, isp) = vd::conc_bc1(z, p, isp);
                vd::zone_bc1_active(z) = true;
            }
        }
        for (int k = 1; k <= vd::nbc1(z); ++k) {
            const int n = vd::node_bc1(offset + k);
            // The zone's value ends as its last entry's; each node is held at its own value.
            if (vd::rand_conc_used) vd::current_bc1_conc(z, isp) = random_value(k);
            if (n <= 0) continue;
            if (vd::zone_bc1_active(z)) {
                vd::nodtyp_t(n) = 1;
                // In a zone flagged nbc1_init the node is still marked as first-type, but its
                // concentration is left as it is.
                if (write && !vd::nbc1_init(z)) vd::cnew(base + n) = bc1_entry_value(z, k, isp);
            } else {
                vd::nodtyp_t(n) = 0;
            }
        }
        offset += vd::nbc1(z);
    }

    // The old values of a fresh run's first step come from the panel at the initial time.
    if (vd::first_timestep && vd::restart_sim < 2) {
        // The entries are walked from the start again, so the offset must go back to 0.
        offset = 0;
        for (int z = 1; z <= vd::nbc1_zones; ++z) {
            const int p =
                zone_panel_inclusive(vd::nbc1_conc(z), vd::ton_bc1, vd::toff_bc1, z, isp, vd::tinit);
            if (p > 0 && write && !vd::nbc1_init(z)) {
                for (int k = 1; k <= vd::nbc1(z); ++k) {
                    const int n = vd::node_bc1(offset + k);
                    if (n <= 0) continue;
                    // Taken from the panel found at tinit, because current_bc1_conc already holds
                    // the value for sim_time.
                    double v = vd::conc_bc1(z, p, isp);
                    if (v < kNotSet) continue;
                    if (vd::rand_conc_used) v = random_value(k);
                    vd::cold(base + n) = v;
                }
            }
            offset += vd::nbc1(z);
        }
    }

    // Has to follow the zone loop, which marks nodes whether or not the values are imposed. With
    // the marks gone, the third-type terms, which skip nodes of type 1, act on these nodes as
    // well.
    if (!write)
        for (int i = 1; i <= vd::nunk; ++i) vd::nodtyp_t(i) = 0;
}

void setconctransportbc2(int isp) {
    for (int z = 1; z <= vd::nbc2_zones; ++z) {
        const int n = vd::nbc2_mflux(z);
        // An inactive zone keeps its previous rate in current_bc2_rate, so readers must test this
        // flag first, as set_transport_bc2 does.
        vd::zone_bc2_active(z) = false;
        // Interpolation needs two start times; a zone with a single panel uses the panel lookup
        // below.
        if (vd::interp_mass_flux && n > 1) {
            // Linear between consecutive start times; the end times are not used.
            int k = 0;
            for (int j = 1; j <= n - 1; ++j)
                if (vd::ton_bc2(z, j, isp) <= vd::sim_time && vd::sim_time <= vd::ton_bc2(z, j + 1, isp)) {
                    // With starts 0, 10, 20 and rates 2, 4, 8, the time 15 gives k = 2, f = 0.5
                    // and a rate of 6. At a shared start such as 10 the earlier interval is taken
                    // with f = 1, which gives the same rate as the later one with f = 0.
                    k = j;
                    break;
                }
            // Before the first start or after the last one the zone stays inactive; nothing is
            // extrapolated.
            if (k == 0) continue;
            const double t0 = vd::ton_bc2(z, k, isp), t1 = vd::ton_bc2(z, k + 1, isp);
            const double f = (vd::sim_time - t0) / (t1 - t0);
            vd::current_bc2_rate(z, isp) =
                utilsmod::lerpr8(vd::mflux_bc2(z, k, isp), vd::mflux_bc2(z, k + 1, isp), f);
            vd::zone_bc2_active(z) = true;
            rt::write_list(vd::imfinterp, z, vd::sim_time, vd::current_bc2_rate(z, isp));
            continue;
        }
        const int k = zone_panel_inclusive(n, vd::ton_bc2, vd::toff_bc2, z, isp, vd::sim_time);
        if (k == 0) continue;
        double rate = vd::mflux_bc2(z, k, isp);
        // For temperature the rate is the panel's flux times its mflux_temp value, which turns a
        // mass flux into an energy flux.
        if (vd::is_temperature(isp)) rate *= vd::mflux_temp(z, k, isp);
        vd::current_bc2_rate(z, isp) = rate;
        vd::zone_bc2_active(z) = true;
    }
}

void setconctransportbc3(int isp) {
    for (int z = 1; z <= vd::nbc3_zones; ++z) {
        vd::zone_bc3_active(z) = false;
        const int k = zone_panel_inclusive(vd::nbc3_conc(z), vd::ton_bc3, vd::toff_bc3, z, isp, vd::sim_time);
        if (k == 0) continue;
        // For a flushing zone this same value serves as the flushing rate: flushing_zone
        // multiplies its magnitude by the face area. With bateman on, the value already stored is
        // kept.
        if (!vd::bateman) vd::current_bc3_conc(z, isp) = vd::conc_bc3(z, k, isp);
        vd::zone_bc3_active(z) = true;
    }
}

void check_transport_bc_input() {
    using stringhelpersmod::tostring_i4;
    // First- and second-type node entries.
    int offset = 0;
    for (int z = 1; z <= vd::nbc1_zones && vd::nbc1tot > 0; ++z) {
        for (int k = 1; k <= vd::nbc1(z); ++k) {
            const int n = vd::node_bc1(offset + k);
            // Entries of 0 or less pass here because setconctransportbc1 skips them.
            if (n > vd::nunk)
                input_error("First-type transport zone " + tostring_i4(z) + ": node " + tostring_i4(n) +
                            " is above the number of unknowns " + tostring_i4(vd::nunk) + ".");
        }
        offset += vd::nbc1(z);
    }
    offset = 0;
    for (int z = 1; z <= vd::nbc2_zones && vd::nbc2tot > 0; ++z) {
        for (int k = 1; k <= vd::nbcmf(z); ++k) {
            const int n = vd::node_bc2(offset + k);
            // The lower bound is checked too, since set_transport_bc2 uses the node as an index
            // without testing it.
            if (n < 1 || n > vd::nunk)
                input_error("Second-type transport zone " + tostring_i4(z) + ": node " + tostring_i4(n) +
                            " is outside 1.." + tostring_i4(vd::nunk) + ".");
        }
        offset += vd::nbcmf(z);
    }
    // Third-type zones act on the porous medium, the dual continuum or overland flow.
    for (int z = 1; z <= vd::nbc3_zones && vd::nbc3tot > 0; ++z) {
        const int c = vd::nbc3_case(z);
        if (c != 1 && c != 3 && c != 4)
            input_error("Third-type transport zone " + tostring_i4(z) + ": case " + tostring_i4(c) +
                        " is not 1 (porous medium), 3 (dual continuum) or 4 (overland flow).");
    }
    // Fracture edges: the element exists and the edge is one of its own.
    for (int j = 1; j <= vd::nbc3frac; ++j) {
        const int fe = vd::bc3frac_id(1, j), d = vd::bc3frac_id(2, j);
        // Must come before the edge check, which reads inf at this element.
        if (fe < 1 || fe > vd::nfe)
            input_error("Third-type fracture edge " + tostring_i4(j) + ": element " + tostring_i4(fe) +
                        " is outside 1.." + tostring_i4(vd::nfe) + ".");
        // A zero fourth node marks a triangle with edges 1..3; otherwise the edges are 1..4. Edge
        // d runs from corner d to the next, the last one back to corner 1.
        const int m = vd::inf(4, fe) == 0 ? 3 : 4;
        if (d < 1 || d > m)
            input_error("Third-type fracture edge " + tostring_i4(j) + ": edge " + tostring_i4(d) +
                        " is outside 1.." + tostring_i4(m) + " of fracture element " + tostring_i4(fe) + ".");
    }
    // Decay-chain parents are mobile species.
    if (vd::npa.allocated()) {
        // Bounded by the size of npa as well, which may be shorter than the number of mobile
        // species.
        for (int sp = 1; sp <= vd::nspeciesmob && sp <= vd::npa.size(); ++sp)
            for (int j = 1; j <= vd::npa(sp); ++j) {
                const int p = vd::kparen(sp, j);
                if (p < 1 || p > vd::nspeciesmob)
                    input_error("Decay chain of species " + tostring_i4(sp) + ": parent " + tostring_i4(j) +
                                " is species " + tostring_i4(p) + ", outside 1.." +
                                tostring_i4(vd::nspeciesmob) + ".");
            }
    }
    // Uniform mass removal by depth: estimator option 1 nodal, 2 element average, 3 centroid.
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_equation(b) != 2 || bc_data::bc_type(b) != bct::uniformmassremoval) continue;
        // The option is stored as a real and the cast cuts the fraction off: 2.9 passes as 2,
        // while 0.5 becomes 0 and is refused.
        const int option = static_cast<int>(bc_data::bc_parameters(10, b));
        if (option < 1 || option > 3)
            input_error("Uniform mass removal by depth invalid approximation option.\nCondition " +
                        tostring_i4(b) + ": option " + tostring_i4(option) + ", expected 1, 2 or 3.");
    }
}

}  // namespace tnw
