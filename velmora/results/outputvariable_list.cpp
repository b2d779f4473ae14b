// The output-variable switches of a run, set up once before the first time step.
#include "velmora/results/outputvariable_list.h"

#include <string>
#include <string_view>

#include "rt/text.h"
#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace tnw {

namespace {

// Public variables, listed in the control file; the Newton residuals default to off.
constexpr std::string_view public_names[] = {
    "absolute_ap_change",
    "absolute_k_change",
    "absolute_por_change",
    "compact_pm",
    "conc_chan",
    "conc_chem",
    "conc_dual",
    "conc_frac",
    "conc_olf",
    "conc_pm",
    "conc_pm_Redox",
    "conc_tile",
    "conc_well",
    "deltaZ_pm",
    "depth2gwt_pm",
    "elem_water_volume_olf",
    "elem_water_volume_pm",
    "ETActual_olf",
    "ETEvap_olf",
    "ETPmEvap_3D",
    "ETPmEvap_olf",
    "ETPmTranspire_3D",
    "ETPmTranspire_olf",
    "ExchFlux_chan",
    "ExchFlux_frac",
    "ExchFlux_olf",
    "ExchFlux_tile",
    "ExchFlux_well",
    "ExchSolAdv_chan",
    "ExchSolAdv_frac",
    "ExchSolAdv_olf",
    "ExchSolAdv_tile",
    "ExchSolAdv_well",
    "ExchSolDisp_chan",
    "ExchSolDisp_frac",
    "ExchSolDisp_olf",
    "ExchSolDisp_tile",
    "ExchSolDisp_well",
    "flow_rate_olf",
    "fluid_density",
    "flux_olf",
    "freeze_thaw_temp_pm",
    "friction_olf",
    "head_chan",
    "head_dual",
    "head_frac",
    "head_olf",
    "head_pm",
    "head_tile",
    "head_well",
    "ice_sat_pm",
    "iconc_pm",
    "mass_sorbed_pm",
    "max_depth_chan",
    "max_depth_olf",
    "newton_residual_pm",
    "cumulative_newton_residual_pm",
    "permafrost_pm",
    "pet_olf",
    "porosity_pm",
    "pressure_head_dual",
    "pressure_head_frac",
    "pressure_head_pm",
    "pressure_head_tile",
    "pressure_head_well",
    "q_dual",
    "q_pm",
    "rain_olf",
    "rate_pm",
    "saturation_dual",
    "saturation_frac",
    "saturation_pm",
    "soilfrost_pm",
    "solidconc_dual",
    "solidconc_pm",
    "time_varying_k_pm",
    "time_varying_por_pm",
    "time_varying_stor_pm",
    "time_varying_topo",
    "time_varying_zones_pm",
    "v_dual",
    "v_frac",
    "v_olf",
    "v_pm",
    "v_well",
    "vol_water_content_pm",
    "vol_water_content_dual",
    "water_depth_chan",
    "water_depth_olf",
};

// Internal variables: switchable by the writers' names but never listed in the control file.
constexpr std::string_view internal_names[] = {
    "mine_advance",  "wall_k_pm",      "wall_leakage_pm", "water_age_pm",   "water_age_dual",
    "water_age_olf", "water_age_frac", "water_age_well",  "water_age_tile", "water_age_chan",
};

}  // namespace

// Walks the two name tables above, so a variable added to either table is registered here without
// further code; the table it stands in decides between the public and the internal registration.
// No file is touched at this stage.
void setdefaultoutputcontrol() {
    namespace ovc = outputvariablecontrolmod;
    for (std::string_view name : public_names) {
        // The names are compared exactly, case included, so both literals must stay equal to their
        // table entries; a renamed entry would come out switched on. For "newton_residual_pm" the
        // switch passed is false, for "head_pm" it is true.
        const bool off = name == "newton_residual_pm" || name == "cumulative_newton_residual_pm";
        ovc::setpublicoutputvar(name, !off);
    }
    // Internal names are passed without a switch, so their default is the registry's own.
    for (std::string_view name : internal_names) ovc::setinternaloutputvar(name);
}

// The defaults have to be registered before the control file is handled, because a newly written
// file takes its content from them.
void checkoutputvarcontrolfile() {
    namespace ovc = outputvariablecontrolmod;
    setdefaultoutputcontrol();
    // Puts the list in order before either branch below works with it.
    ovc::sortoutputcontrol();
    // A prefix "demo" padded with blanks gives "demo.output_variable.control"; without the trim
    // the blanks would stand inside the file name.
    const std::string name = rt::rtrim(vr_data::prefix) + ".output_variable.control";
    // An existing file is only read, never rewritten here. A missing one is created, so a later
    // run with the same prefix takes the reading branch.
    if (rt::file_exists(name)) {
        ovc::readoutputcontrolfile(name);
    } else {
        ovc::writeoutputcontrolfile(name);
    }
    // Sorted again after either branch, so that the list is left in order whatever the reading did
    // to it.
    ovc::sortoutputcontrol();
}

}  // namespace tnw
