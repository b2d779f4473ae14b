// The model state the result writers read, as before a run, for the fixtures of the result tests:
// switches, counters and counts at their start values, no interpolated point and no output selection.
#pragma once

#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace tnw::testing {

// Puts the globals of vr_data, the interpolated observation points, the time-average file and the
// output-variable registry back to fixed values, so that a test does not depend on what an earlier
// one in the same process left. Scalars go through lists of pointers, one loop for each type and
// start value. A fixture calls it first and then sets its own sizes and switches, which a later
// call would overwrite. Arrays such as vr_data::hnew are not touched, so a fixture that needs them
// must assign them.
inline void resultsstartstate() {
    namespace vd = vr_data;
    namespace ovc = outputvariablecontrolmod;
    // The pointers in the braced list must all have one type, so a variable of another type does
    // not compile here. A switch missing from the list keeps its value from the previous test.
    for (bool* p : {&vd::appendoutput, &vd::apply_cnoise, &vd::calc_penetration_depth, &vd::channelsexist,
                    &vd::colloid_transport, &vd::const_visc, &vd::debug_do_krw, &vd::debug_do_output,
                    &vd::density, &vd::do_output, &vd::domineplan, &vd::dual_continuum,
                    &vd::dual_freezing_by_pm_temperature, &vd::dual_porosity, &vd::echo_to_output,
                    &vd::env_head_out, &vd::evapotranspiration, &vd::existbc_flux, &vd::existbc_potentialet,
                    &vd::existbc_rain, &vd::existbc_rainsnowmelt, &vd::existbc_snowmelt, &vd::exponential_q,
                    &vd::first_timestep, &vd::fluid_pressure, &vd::fractures, &vd::freezing_thawing,
                    &vd::freshwater_pressure_head, &vd::go_spatial_hgrf_info, &vd::gotvtopo,
                    &vd::gotvtopoupdatezone, &vd::impmat, &vd::interpdepth2gwt, &vd::isotherm,
                    &vd::isotope_fractionation, &vd::k_reduction_by_impedance, &vd::k_variable, &vd::kxterms,
                    &vd::mean_age, &vd::newtonsolve, &vd::no_freezing_dual, &vd::nodelay_compaction,
                    &vd::obs_nodes_flagged_on_detection, &vd::outfc_stop_flag, &vd::overland_flow,
                    &vd::pestfiles, &vd::plot_max_vel, &vd::por_variable, &vd::rain_and_snowmelt,
                    &vd::reactive_transport, &vd::saturated, &vd::simulate_redox_capacity, &vd::steady_state,
                    &vd::stor_variable, &vd::tilesexist, &vd::time_dependent_k,
                    &vd::time_varying_k_temp_raster, &vd::transport, &vd::travel_time, &vd::upliftexists,
                    &vd::usewallleakage, &vd::wellsexist, &vd::writeinflcoeff, &vd::yvert, &vd::zmod})
        *p = false;
    vd::constant_material = true;
    for (double* p : {&vd::canopyevapinterval, &vd::cmax, &vd::cnoise, &vd::detection_threshold_conc,
                      &vd::gamdens, &vd::heat_source, &vd::rho, &vd::sim_time, &vd::snow_depth,
                      &vd::snow_depth_old, &vd::threshold_conc, &vd::visc})
        *p = 0.0;
    // The starts belonging to these ends, such as dual_s and wallnodestartpm, are set to 0 below.
    // An inclusive loop from 0 to -1 does not run, whereas an end of 0 would let it run once with
    // index 0.
    for (int* p : {&vd::chanendnunk, &vd::dual_e, &vd::frac_e, &vd::olf_e, &vd::tileendnunk,
                   &vd::wallnodeendpm, &vd::wellendnunk})
        *p = -1;
    // A file counter at 0 gives the first file number 1: iphead goes from 0 to 1 and the name ends
    // in 0001. pm_s and pm_e are both 0, which is not an empty inclusive range, so a fixture with
    // porous-medium nodes has to set both.
    for (int* p : {&vd::age_isp, &vd::chancplscheme, &vd::channn, &vd::channnshared, &vd::chanstartnunk,
                   &vd::dual_s, &vd::frac_s, &vd::frac_scheme, &vd::iheatvstime, &vd::ihen, &vd::ilst,
                   &vd::ipchangeap, &vd::ipchangek, &vd::ipchangep, &vd::ipcompaction, &vd::ipcond,
                   &vd::ipdens, &vd::ipdepth2gwt, &vd::ipdepthc, &vd::ipdeptho, &vd::ipendepth, &vd::ipestc,
                   &vd::ipesth, &vd::ipet, &vd::ipexchec, &vd::ipexchef, &vd::ipexcheo, &vd::ipexchet,
                   &vd::ipexchew, &vd::ipflowolf, &vd::ipfrictiono, &vd::iphead, &vd::ipheadc, &vd::ipheadd,
                   &vd::ipheadf, &vd::ipheado, &vd::ipheadt, &vd::ipheadw, &vd::ipicesat, &vd::ipinflcoeffpm,
                   &vd::ipltmaxvel, &vd::ipltmaxvelfrac, &vd::ipmaxdepthc, &vd::ipmaxdeptho, &vd::ipmineface,
                   &vd::ipnewt, &vd::ipnewtcum, &vd::ipperm, &vd::ipphead, &vd::ippheadd, &vd::ippheadf,
                   &vd::ippheadt, &vd::ippheadw, &vd::ippor, &vd::ipreac, &vd::ipsat, &vd::ipsatd, &vd::ipsatf,
                   &vd::iptemppm, &vd::iptopo, &vd::iptvk, &vd::iptvpor, &vd::iptvstor, &vd::ipvwaterolf,
                   &vd::ipvwaterpm, &vd::ipvwc, &vd::ipvwcd, &vd::ipwall, &vd::ipwallk, &vd::ipz,
                   &vd::ipzonepm, &vd::irelconc, &vd::isilica, &vd::itemperature, &vd::kpchangeap,
                   &vd::kpchangek, &vd::kpchangep, &vd::kpconc, &vd::kpcond, &vd::kphead, &vd::kpkrw_elem,
                   &vd::kppor, &vd::kprate, &vd::kpsat, &vd::kpsw_elem, &vd::kpvel, &vd::kwrith, &vd::ncspec,
                   &vd::ne, &vd::nfe, &vd::nn, &vd::nndual, &vd::nnfrac, &vd::nnfrac_shared, &vd::nnolf,
                   &vd::nnolf_shared, &vd::nobsw, &vd::nolfe, &vd::nspeciesmob, &vd::nsptot,
                   &vd::num_perm_elems, &vd::numwallnodepm, &vd::nunk, &vd::nz, &vd::olf_s, &vd::olf_scheme,
                   &vd::pm_e, &vd::pm_s, &vd::tilecplscheme, &vd::tilenn, &vd::tilennshared,
                   &vd::tilestartnunk, &vd::tv_pm_npanel, &vd::tvwallkcount, &vd::wallnodestartpm,
                   &vd::watertableobscount, &vd::wellcplscheme, &vd::wellnn, &vd::wellnnshared,
                   &vd::wellstartnunk})
        *p = 0;
    // Has to agree with the first extent of vr_data::in; a fixture with four-node elements lowers
    // it to 4.
    vd::nln = 8;
    vd::outputtimeindexwidth = 4;
    // Count and array are reset together, so that the count does not claim points that are no
    // longer held.
    interpolatedobspoint::nobs = 0;
    interpolatedobspoint::points.deallocate();
    outputfiletimeaverage::ftavg.deallocate();
    // The list, its count and its sorted flag go together: an old count or flag would describe
    // entries that have been released.
    ovc::vars.deallocate();
    ovc::nvars = 0;
    ovc::sorted = false;
}

}  // namespace tnw::testing
