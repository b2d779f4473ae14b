// The output bookkeeping of the time loop: after every accepted step (book_keep) and after a
// steady flow solution (ss_flow_book_keep).

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/balance/saturations.h"
#include "velmora/bc/plotbc.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/results/listing_echoes.h"
#include "velmora/results/obspoints.h"
#include "velmora/results/obsseries.h"
#include "velmora/results/output_services.h"
#include "velmora/results/outputinfluencecoefficients.h"
#include "velmora/results/residualfiles.h"
#include "velmora/results/save_nprop.h"
#include "velmora/results/timevaryingproperties.h"
#include "velmora/setup/nodal_depth.h"
#include "velmora/update/material_properties.h"

namespace tnw {

namespace {

namespace vd = vr_data;

void nprop(int first, int last, int selector, std::string_view timetext, int species = 0) {
    save_nprop::save_nprop(first, last, selector, timetext, species);
}

bool on(int sw) {
    return sw >= 1;
}
bool output_due() {
    return vd::do_output || vd::debug_do_output;
}

// Set while the forced output of a step whose book-keeping has already run is written: the step's
// rows are in their files and its updates are made, so only the results due are written.
bool step_kept = false;

// Copies the first n values of from into to.
void keep(rt::Array<double>& to, const rt::Array<double>& from, std::int64_t n) {
    n = std::min({n, to.size(), from.size()});
    if (n > 0) std::copy_n(from.data(), n, to.data());
}

// One row of every water-table point: the time, the depth to the water table and its elevation.
void water_table_rows() {
    static const rt::Format f("(ES23.15E3,2ES20.10E3)");
    for (int i = 1; i <= vd::watertableobscount; ++i) {
        double depth = 0.0, wtelev = 0.0;
        utilsmod::depth2gwtnode(vd::watertableobsnodes(i), vd::nn, vd::nz, vd::interpdepth2gwt, vd::z,
                                vd::hnew, depth, wtelev);
        rt::write_line(vd::iwattab(i), rt::fmt(f, vd::sim_time, depth, wtelev));
    }
}

// The velocity and flux files of every domain present.
void flux_files() {
    output_flux();
    if (vd::fractures) output_fluxf();
    if (vd::overland_flow) output_fluxo();
    if (vd::wellsexist && listedenabled("v_well")) wellfluxoutput();
    if (vd::tilesexist) tilefluxoutput();
    if (vd::channelsexist) channelfluxoutput();
}

// Draws the noise numbers, uniform in [0, 1) from a generator seeded with the local date and time,
// and applies them to the concentrations.
void concentration_noise() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The weighted sum in single precision; its integer part can exceed a 32-bit integer (days from
    // 22 on), so it is formed in 64 bits and folded into the generator's range.
    const float sum = static_cast<float>(t.tm_mday) * 1e8f + static_cast<float>(t.tm_mon + 1) * 1e6f +
                      static_cast<float>(t.tm_hour) * 1e4f + static_cast<float>(t.tm_min) * 100.0f +
                      static_cast<float>(t.tm_sec);
    const auto seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(sum));
    std::minstd_rand gen(static_cast<std::minstd_rand::result_type>(seed % 2147483646u + 1u));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 1; i <= vd::nunk; ++i) vd::my_random_noise_number(i) = uniform(gen);
    perturbconcentrations();
}

// Rows of the largest element velocity of the porous medium and of the fractures; the first element
// with the largest magnitude is the one reported (0 when none moves).
void largest_velocity_rows() {
    static const rt::Format f("(ES20.10,ES20.4,I17)");
    const auto row = [](int unit, int count, auto magnitude) {
        double vmax = 0.0;
        int at = 0;
        for (int e = 1; e <= count; ++e) {
            const double v = magnitude(e);
            if (v > vmax) vmax = v, at = e;
        }
        rt::write_line(unit, rt::fmt(f, vd::sim_time, vmax, at));
    };
    if (!vd::impmat)
        row(vd::ipltmaxvel, vd::ne, [](int e) {
            return std::sqrt(vd::vx(e) * vd::vx(e) + vd::vy(e) * vd::vy(e) + vd::vz(e) * vd::vz(e));
        });
    if (vd::fractures)
        row(vd::ipltmaxvelfrac, vd::nfe,
            [](int e) { return std::sqrt(vd::vflong(e) * vd::vflong(e) + vd::vflat(e) * vd::vflat(e)); });
}

// Depth below the land surface (the top of its column) of the first porous-medium node above the
// threshold concentration.
void penetration_depth_row() {
    double depth = 0.0;
    for (int n = 1; n <= vd::nn; ++n)
        if (vd::cnew(n) > vd::threshold_conc) {
            nodal_depth_current();
            depth = vd::nodal_depth(n);
            break;
        }
    rt::write_line(vd::ipendepth, rt::fmt("(ES23.15E3,ES20.10E3)", vd::sim_time, depth));
}

// The accepted transport state becomes the old state.
void advance_transport_state() {
    const std::int64_t n = static_cast<std::int64_t>(vd::nunk) * vd::nspeciesmob;
    keep(vd::cold, vd::cnew, n);
    if (vd::dual_porosity || vd::isotope_fractionation) keep(vd::cimold, vd::cimnew, n);
    if (vd::colloid_transport) {
        for (int k = 1; k <= vd::nspeciesmob; ++k) {
            if (vd::is_colloid(k) == 0) continue;
            for (int i = 1; i <= vd::nn; ++i) vd::csolid_old(i, k) = vd::csolid(i, k);
            if (vd::dual_continuum)
                for (int i = 1; i <= vd::nn; ++i) vd::csolid_dual_old(i, k) = vd::csolid_dual(i, k);
        }
    }
    if (vd::simulate_redox_capacity) keep(vd::redox_capacity_nodal_old, vd::redox_capacity_nodal, n);
}

// The accepted flow state becomes the old state.
void advance_flow_state() {
    keep(vd::hold, vd::hnew, vd::nunk);
    if (!vd::saturated) {
        vd::satpm_old = vd::satpm;
        vd::satpm_nod_old = vd::satpm_nod;
        if (vd::dual_continuum) {
            vd::satpmd_old = vd::satpmd;
            vd::satpmd_nod_old = vd::satpmd_nod;
        }
    }
    if (vd::density && vd::freshwater_pressure_head) keep(vd::betadens_old, vd::betadens_new, vd::nunk);
    if (vd::evapotranspiration) {
        vd::old_storint_et = vd::storint_et;
        if (vd::canopyevapinterval > 0) {
            vd::canopystateold = vd::canopystate;
            vd::canopyintervalszold = vd::canopyintervalsz;
        }
    }
    if (vd::existbc_snowmelt) vd::snow_depth_old = vd::snow_depth;
    if (vd::existbc_rainsnowmelt) vd::snowdepth_old = vd::snowdepth;
    if (vd::freezing_thawing) {
        vd::nodal_ice_sat_old = vd::nodal_ice_sat;
        if (vd::dual_continuum && !vd::no_freezing_dual && vd::dual_freezing_by_pm_temperature)
            vd::nodal_ice_sat_dual_old = vd::nodal_ice_sat_dual;
    }
}

// The transport part of an accepted step; ends the run when a flux output node detected the
// threshold concentration.
void transport_outputs(const std::string& t) {
    if (!step_kept) {
        if (vd::calc_penetration_depth) penetration_depth_row();
        if (vd::exponential_q)
            rt::write_line(vd::iheatvstime, rt::fmt("(ES23.15E3,ES20.10E3)", vd::sim_time, vd::heat_source));
        updateinterpobspointtrans();
        if (vd::nobsw >= 1)
            for (int k = 1; k <= vd::nspeciesmob; ++k) writetransportobspoints(k);
        if (vd::reactive_transport) writechemobswells();
    }
    if (output_due() && on(vd::kpconc)) {
        for (int k = 1; k <= vd::nsptot; ++k) {
            nprop((k - 1) * vd::nunk + 1, k * vd::nunk, vd::concentration, t, k);
            if (vd::echo_to_output) listing_echoes::echo_concentrations(vd::ilst, k);
        }
        for (int m = 1; m <= vd::ncspec; ++m) {
            nprop((m - 1) * vd::nn + 1, m * vd::nn, vd::chemical_species, t, m);
            if (vd::echo_to_output) listing_echoes::echo_chemical(vd::ilst, m);
        }
    }
    advance_transport_state();
    if (vd::outfc_stop_flag) {
        // The rows of this accepted step reach their files before the run stops.
        flushmbalflowfilebuffers();
        fatalerror("Detection threshold concentration: " +
                   stringhelpersmod::tostring_r8(vd::detection_threshold_conc) +
                   " exceeded at a flux output node.");
    }
    if (!step_kept && vd::isilica >= 1 && vd::nobsw >= 1) writesilicaobswells();
    if (vd::density && vd::fluid_pressure && vd::irelconc == 0) keep(vd::rhof_old, vd::rhof, vd::nunk);
}

void release_influence_coefficients() {
    for (auto* a : {&vd::inflcoefftotvals, &vd::inflcoeffxxvals, &vd::inflcoeffyyvals, &vd::inflcoeffzzvals})
        a->deallocate();
    if (vd::kxterms)
        for (auto* a : {&vd::inflcoeffxyvals, &vd::inflcoeffyzvals, &vd::inflcoeffzxvals}) a->deallocate();
}

}  // namespace

void perturbconcentrations() {
    for (int i = 1; i <= vd::nunk; ++i) {
        const double c = vd::cnew(i);
        const double perturbed = c * (1.0 + (vd::my_random_noise_number(i) - 0.5) * vd::cnoise);
        if (vd::nodtyp_t(i) != 1 && perturbed >= std::min(c, 0.0)) vd::cnew(i) = perturbed;
    }
}

void book_keep() {
    // The step's own work (its material update, its noise, its rows): once per accepted step.
    const bool step = !step_kept;
    if (step && vd::isilica >= 1 && !vd::constant_material) update_material_properties();
    if (step && vd::apply_cnoise) concentration_noise();

    const std::string t = vr_data::timetext(false);
    if (output_due()) {
        if (vd::steady_state)
            rt::write_line(rt::stdout_unit, rt::fmt("(/,1X,A)", "Writing steady-state output files"));
        else
            rt::write_line(rt::stdout_unit,
                           rt::fmt("(/,1X,A,G0)", "Writing transient output files at time ", vd::sim_time));
    }

    if (!vd::steady_state) {
        if (step) {
            water_table_rows();
            updateinterpobspointflow();
            if (vd::nobsw >= 1) writetransientobspoints();
        }
        if (output_due() && on(vd::kpsat) && !vd::saturated) {
            output_sat();
            if (vd::fractures) compute_satf(1);
            nprop(1, vd::nn, vd::nprop_saturation, t);
        }
        if (vd::debug_do_krw && on(vd::kpsat) && !vd::saturated) output_krw();
        if (vd::do_output && (on(vd::kpkrw_elem) || on(vd::kpsw_elem)) && !vd::saturated)
            output_krw_sw_elem();
        if (output_due() && on(vd::kphead)) {
            nprop(1, vd::nunk, vd::nprop_head, t);
            if (vd::echo_to_output) listing_echoes::echo_heads(vd::ilst, false);
        }
        if (output_due() && on(vd::kpvel)) flux_files();
        if (output_due() && vd::overland_flow) outputfrictionolf();
        if (step) updatecumulativenewtonresidual();
        if (output_due()) {
            outputnewtonresidual();
            outputcumulativenewtonresidual();
            outputtimevaryingpmzones();
            outputtimevaryingk();
            outputtimevaryingporosity();
            outputtimevaryingspecstorage();
            outputminingprogress();
        }
    }

    // Influence coefficients: at the first output time only.
    if (output_due() && vd::writeinflcoeff) {
        if (vd::ipinflcoeffpm == 0) outputinfluencecoefficients();
        vd::writeinflcoeff = false;
        release_influence_coefficients();
    }

    if (output_due()) {
        const bool variable = !vd::constant_material;
        if (variable && on(vd::kppor)) nprop(1, vd::nn, vd::matrix_porosity, t);
        if (on(vd::kprate)) nprop(1, vd::nn, vd::reaction_rate, t);
        if (variable && on(vd::kpcond)) nprop(1, vd::nn, vd::hydraulic_cond, t);
        if (vd::density) nprop(1, vd::nn, vd::fluid_dens, t);
        if (variable && on(vd::kpchangep)) nprop(1, vd::nn, vd::por_change, t);
        if (variable && on(vd::kpchangek)) nprop(1, vd::nn, vd::kii_change, t);
    }
    if (vd::isilica >= 1 && vd::fractures) vd::kpchangeap = 1;
    if (output_due()) {
        if (!vd::constant_material && on(vd::kpchangeap)) nprop(1, vd::nn, vd::ap_change, t);
        if (vd::evapotranspiration) nprop(1, vd::nn, vd::et_output, t);
        if (vd::num_perm_elems >= 1) nprop(1, vd::ne, vd::permafrost, t);
        if (vd::freezing_thawing)
            for (int code : {vd::nprop_ice_sat, vd::nprop_ice_sat_dual, vd::nprop_temp_pm})
                nprop(1, vd::nn, code, t);
        if (vd::rain_and_snowmelt) save_rain_and_snowmelt_package(t);
        if (vd::nodelay_compaction) {
            nprop(1, vd::nunk, vd::nodal_compaction, vr_data::timetext(vd::steady_state));
            if (vd::echo_to_output) listing_echoes::echo_compaction(vd::ilst);
        }
    }

    if (step && vd::plot_max_vel) largest_velocity_rows();
    if (output_due()) plotflowbcattime();
    if (vd::transport) transport_outputs(t);
    if (output_due()) plottransportbcattime();
    advance_flow_state();
    if (output_due() && vd::gotvtopo) nprop(1, vd::nn, vd::timevarying_topo, t);
}

void book_keep_forced_output() {
    vd::debug_do_output = true;
    struct Kept {
        Kept() { step_kept = true; }
        ~Kept() { step_kept = false; }
    } kept;
    book_keep();
}

void ss_flow_book_keep() {
    if (vd::kwrith == 1) write_finalheads(vd::ihen);
    water_table_rows();
    updateinterpobspointflow();
    if (vd::nobsw >= 1) writesteadystateobspoints();
    rt::write_line(rt::stdout_unit, rt::fmt("(/,1X,A)", "Writing steady-state output files"));

    const std::string t = vr_data::timetext(true);
    if (on(vd::kpsat) && !vd::saturated) {
        output_sat();
        if (vd::fractures) compute_satf(1);
        nprop(1, vd::nn, vd::nprop_saturation, t);
    }
    if (on(vd::kphead)) {
        nprop(1, vd::nn, vd::nprop_head, t);
        if (vd::echo_to_output) listing_echoes::echo_heads(vd::ilst, true);
    }
    if (on(vd::kpvel)) flux_files();
    if (vd::overland_flow) outputfrictionolf();
    outputnewtonresidual();
    updatecumulativenewtonresidual();
    outputcumulativenewtonresidual();
    plotflowbcattime();
    vd::hold = vd::hnew;
}

}  // namespace tnw
