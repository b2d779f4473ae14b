// The flow system of one nonlinear iteration: cleared, every present domain assembled in a fixed
// order, the boundary conditions applied and impermeable and inactive rows pinned.
#include "velmora/flow/set_matrix_flow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/clock.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/bc/interception.h"
#include "velmora/bc/setbc.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/ground_temperature.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/self_coupler.h"

namespace tnw {

namespace {

// Pins row i to head `head` with diagonal `diag` (impermeable matrix and inactive nodes).
void pin_impermeable(int i) {
    using namespace vr_data;
    gb(i) = 0.0;
    hnew(i) = 9999.0;
    r(iadpiv(i)) = 1e20;
    if (!saturated) delu(i) = 0.0;
}

// The huge diagonal swamps whatever couplings the row already holds, so the solver returns very
// nearly gb / 1e30. With `saturated` set, gb is therefore head times diagonal: -9.999e33 / 1e30 =
// -9999, the same value put in hnew. Otherwise a zero right-hand side goes with a zero delu, so
// the row asks for no change.
void pin_inactive(int i, double elevation) {
    using namespace vr_data;
    r(iadpiv(i)) = 1e30;
    if (saturated) {
        gb(i) = -9.999e33;
        hnew(i) = -9999.0;
    } else {
        gb(i) = 0.0;
        delu(i) = 0.0;
        // Here elevation plus hnew gives the -9999 of the other branch: at elevation 100 the
        // stored value is -10099.
        hnew(i) = -9999.0 - elevation;
    }
}

// Zeroes the n values at a on the assembly's threads, each clearing one block: a large matrix
// is not cleared by one core while the others wait.
void clear_on_threads(double* a, std::ptrdiff_t n) {
    // A thread count of zero or less falls back to one, since num_threads needs a positive value.
    const int nthreads = vr_data::numthread > 0 ? vr_data::numthread : 1;
#pragma omp parallel for num_threads(nthreads) schedule(static)
    for (std::ptrdiff_t i = 0; i < n; ++i) a[i] = 0.0;
}

}  // namespace

// Works through global state: the processing_* selectors tell the shared assembly routines which
// domain to build, and the passes add into the same r and gb. The order matters: clear, refresh
// stress rates and ice, assemble, apply conditions, then pin inactive rows.
void set_matrix_flow() {
    using namespace vr_data;
    if (first_nliter && evapotranspiration) driver_interceptionstorage();
    if (nodelay_compaction) {
        compdt.fill(0.0);
        compdt2.fill(0.0);
    }
    clear_on_threads(gb.data(), static_cast<std::ptrdiff_t>(gb.size()));
    // The porous-medium pass below clears the rows it adds into as it reaches them.
    if (!clear_matrix_around_3d_pass()) clear_on_threads(r.data(), static_cast<std::ptrdiff_t>(r.size()));
    if (hydromechs) stress_rate();
    // Must precede the passes, because the surface exchange scales its conductances by these ice
    // saturations.
    if (freezing_thawing) compute_ice_sat(sim_time);

    processing_3d = 1;
    // With this flag set, pair_exchange returns after the flux and computes no derivatives, which
    // the matrix needs.
    do_mass_balance = false;

    if (impmat) {
        // Nodes shared with a fracture or a well stay free, since those domains still need an
        // equation there.
        for (int i = 1; i <= nn; ++i)
            if (fracnode(i) == 0 && wellnode(i) == 0) pin_impermeable(i);
        for (int i = wallnodestartpm; i <= wallnodeendpm; ++i) {
            const int pm = linkwallnodepm(i - wallnodestartpm + 1);
            if (fracnode(pm) == 0 && wellnode(pm) == 0) pin_impermeable(i);
        }
    } else {
        global_assembly_3d();
        if (dual_continuum) {
            processing_3d = 3;
            // freezing_thawing is global, so it is dropped only for the dual pass and put back at
            // once; the overland exchange and the next call's ice update read it too.
            const bool off = freezing_thawing && no_freezing_dual;
            if (off) freezing_thawing = false;
            global_assembly_3d();
            if (off) freezing_thawing = true;
        }
        processing_3d = 1;
    }
    if (fractures) {
        processing_2d = 2;
        global_assembly_2d();
    }
    if (overland_flow) {
        processing_2d = 4;
        global_assembly_2d();
    }
    if (wellsexist) {
        processing_1d = 6;
        global_assembly_1d();
    }
    if (tilesexist) {
        processing_1d = 7;
        global_assembly_1d();
    }
    if (channelsexist) {
        processing_1d = 5;
        global_assembly_1d();
    }

    // The coupled conditions' panels around the current time first, so that this assembly's
    // conditions already apply them.
    if (selfcouplerisclient) selfcouplerdownstreammod::selfcouplerdswrite();
    const double t0 = rt::wall_time();
    setbc();
    wctime_bc += rt::wall_time() - t0;
    if (existbc_seepage) assign_seepage();
    if (existbc_seepagenode) assign_seepagenode();
    if (nhs > 0) hydrostatic_flow_bc();
    if (redo_timestep) constrained_specified_flux(2);

    // Inactive nodes last, over whatever the passes and the conditions put on their diagonals.
    if (!all_activenodes) {
        for (int i = 1; i <= nn; ++i)
            if (inactnode(i) != 0) pin_inactive(i, elev(i));
        // Wall nodes are numbered after an offset, so the link index restarts at 1: node
        // wallnodestartpm + 4 reads entry 5 and takes its elevation from that porous-medium node.
        for (int i = wallnodestartpm; i <= wallnodeendpm; ++i)
            if (inactnode(i) != 0) pin_inactive(i, elev(linkwallnodepm(i - wallnodestartpm + 1)));
    }
}

// Turns two stress snapshots into a constant rate per element over the interval between them. The
// rates stay in stressrateval between calls, and current_esv remembers which interval they belong
// to.
void stress_rate() {
    using namespace vr_data;
    if (nintesv < 1) return;
    if (sim_time < tonesv(1)) {
        stressrateval.fill(0.0);
        return;
    }
    if (nintesv < 2) return;
    int k = 0;
    for (int j = 1; j <= nintesv - 1; ++j) {
        if (tonesv(j) <= sim_time && sim_time <= tonesv(j + 1) && j != current_esv) {
            k = j;
            break;
        }
    }
    // k is still 0 inside the interval already loaded and after the last stress time; the rates
    // then stand and no file is read.
    if (k == 0) return;
    // The floor keeps the division finite when two stress times coincide.
    const double dt = std::max(tonesv(k + 1) - tonesv(k), 1e-10);

    // Both files must exist before either is opened: a missing one is reported and nothing is
    // created.
    const std::string first = rt::rtrim(esvfile(k));
    const std::string second = rt::rtrim(esvfile(k + 1));
    for (const auto* name : {&first, &second})
        if (!rt::file_exists(*name)) fatalerror("Stress file not found: " + *name);
    int itmp = 0;
    int itmp2 = 0;
    newfileunitmod::open_ascii_file(itmp, first);
    newfileunitmod::open_ascii_file(itmp2, second);
    for (int e = 1; e <= ne; ++e) {
        double a = 0.0;
        double b = 0.0;
        if (rt::read_list(itmp, a) != 0)
            fatalerror("Stress file " + first + " holds fewer than " + std::to_string(ne) + " values.");
        if (rt::read_list(itmp2, b) != 0)
            fatalerror("Stress file " + second + " holds fewer than " + std::to_string(ne) + " values.");
        // Both files are read in step, one value per element in element order: 100 and 160 over a
        // dt of 30 give a rate of 2.
        stressrateval(e) = (b - a) / dt;
    }
    current_esv = k;
    freeunit(itmp);
    freeunit(itmp2);
}

// Gets a temperature for each node shallower than max_freezing_depth, then maps it to an ice
// saturation from 0 to 0.99. Without raster temperatures one depth profile serves all nodes, so
// pm_temperature runs 205 times and not once per node.
void compute_ice_sat(double t) {
    using namespace vr_data;
    constexpr int ntab = 205;
    double tab_d[ntab];
    double tab_t[ntab];
    if (!atm_temp_from_raster) {
        for (int j = 1; j <= ntab; ++j) {
            // The last entry lies at 204 * 0.005 = 1.02 times max_freezing_depth. Nodes at or
            // below that depth are skipped, so the interpolation does not run off the deep end of
            // the table.
            tab_d[j - 1] = max_freezing_depth * 0.005 * (j - 1);
            tab_t[j - 1] =
                pm_temperature(t, 0, tab_d[j - 1], thermal_diff_pm, temperature_background, conv_int,
                               maxits_int, memory_length, atm_temp_interpolate, atm_temperature);
        }
    }
    const double tf = freezing_temperature;
    const double tm = melting_temperature;
    const int ncol = nz > 0 ? nn / nz : nn;
    for (int i = pm_s; i <= pm_e; ++i) {
        if (nodal_depth(i) >= max_freezing_depth) {
            nodal_ice_sat(i) = 0.0;
            continue;
        }
        double temp = 0.0;
        if (atm_temp_from_raster) {
            // Position within a layer of ncol nodes, counted from 1: with ncol = 300, an offset of
            // 650 from pm_s gives 650 % 300 + 1 = 51.
            const int c = (i - pm_s) % ncol + 1;
            temp = pm_temperature(t, c, nodal_depth(i), thermal_diff_pm, temperature_background, conv_int,
                                  maxits_int, memory_length, atm_temp_interpolate, atm_temperature);
        } else {
            utilsmod::interptabler8(ntab, tab_d, tab_t, nodal_depth(i), temp);
        }
        temperature_pm(i) = temp;
        if (temp > tf) {
            nodal_ice_sat(i) = 0.0;
        } else if (temp < tm) {
            nodal_ice_sat(i) = 0.99;
        } else {
            // Ice rises from 0 at tf towards the cap at tm. With tf = 0, tm = -2 and temp = -0.5
            // the ratio is 0.25, giving about 0.56. The cap leaves some liquid water, so s * (1 -
            // ice) in ice_ratio stays above zero for a wet node.
            nodal_ice_sat(i) = std::min(0.99, std::max(0.0, std::pow((tf - temp) / (tf - tm), 0.42)));
        }
    }
    if (dual_continuum && !no_freezing_dual && dual_freezing_by_pm_temperature) {
        for (int i = 1; i <= nndual; ++i) {
            const double temp = temperature_pm(link_d2pm(i));
            // Growth starts from the old saturation, not the current one, so repeated iterations
            // do not add up. Below zero the term is positive: ctrans_freeze = 0.01, delta = 2 and
            // temp = -5 add 0.1. Any temperature above zero clears the ice at once. The index is
            // the dual node's own number, which the exchange reaches by subtracting nn.
            nodal_ice_sat_dual(i) =
                temp > 0.0
                    ? 0.0
                    : std::min(0.99, std::max(0.0, nodal_ice_sat_dual_old(i) - ctrans_freeze * delta * temp));
        }
    }
}

}  // namespace tnw
