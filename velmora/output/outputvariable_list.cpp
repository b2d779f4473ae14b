// The output variables of a run: their switches, set up once before the first time step, and the
// counters that number their files.
#include "velmora/output/outputvariable_list.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace tnw {

namespace {

namespace ovc = outputvariablecontrolmod;
namespace vd = vr_data;

// One row of the list, tying a variable's switch to its file numbering. Rows may share a counter,
// but each name must appear once, since the searches below stop at the first match.
struct ListedVariable {
    std::string_view name;
    int kind;
    // The address of the counter in vr_data and not a copy, so a writer that advances it and a
    // restart that resets it work on the same number. nullptr is a valid entry and has to be
    // tested before use.
    int* counter;
};

// Every output variable: its name, its kind and the counter that numbers its files (nullptr where
// its files take the index of the file they are written with, or a counter per species).
constexpr ListedVariable listed[] = {
    {"absolute_ap_change", ovc::kind_public, &vd::ipchangeap},
    {"absolute_k_change", ovc::kind_public, &vd::ipchangek},
    {"absolute_por_change", ovc::kind_public, &vd::ipchangep},
    {"compact_pm", ovc::kind_public, &vd::ipcompaction},
    {"conc_chan", ovc::kind_public, nullptr},
    {"conc_chem", ovc::kind_public, nullptr},
    {"conc_dual", ovc::kind_public, nullptr},
    {"conc_frac", ovc::kind_public, nullptr},
    {"conc_olf", ovc::kind_public, nullptr},
    {"conc_pm", ovc::kind_public, nullptr},
    {"conc_pm_Redox", ovc::kind_public, nullptr},
    {"conc_tile", ovc::kind_public, nullptr},
    {"conc_well", ovc::kind_public, nullptr},
    {"deltaZ_pm", ovc::kind_public, &vd::ipz},
    {"depth2gwt_pm", ovc::kind_public, &vd::ipdepth2gwt},
    {"elem_water_volume_olf", ovc::kind_public, &vd::ipvwaterolf},
    {"elem_water_volume_pm", ovc::kind_public, &vd::ipvwaterpm},
    {"ETActual_olf", ovc::kind_public, &vd::ipet},
    {"ETEvap_olf", ovc::kind_public, &vd::ipet},
    {"ETPmEvap_3D", ovc::kind_public, &vd::ipet},
    {"ETPmEvap_olf", ovc::kind_public, &vd::ipet},
    {"ETPmTranspire_3D", ovc::kind_public, &vd::ipet},
    {"ETPmTranspire_olf", ovc::kind_public, &vd::ipet},
    {"ExchFlux_chan", ovc::kind_public, &vd::ipexchec},
    {"ExchFlux_frac", ovc::kind_public, &vd::ipexchef},
    {"ExchFlux_olf", ovc::kind_public, &vd::ipexcheo},
    {"ExchFlux_tile", ovc::kind_public, &vd::ipexchet},
    {"ExchFlux_well", ovc::kind_public, &vd::ipexchew},
    {"ExchSolAdv_chan", ovc::kind_public, nullptr},
    {"ExchSolAdv_frac", ovc::kind_public, nullptr},
    {"ExchSolAdv_olf", ovc::kind_public, nullptr},
    {"ExchSolAdv_tile", ovc::kind_public, nullptr},
    {"ExchSolAdv_well", ovc::kind_public, nullptr},
    {"ExchSolDisp_chan", ovc::kind_public, nullptr},
    {"ExchSolDisp_frac", ovc::kind_public, nullptr},
    {"ExchSolDisp_olf", ovc::kind_public, nullptr},
    {"ExchSolDisp_tile", ovc::kind_public, nullptr},
    {"ExchSolDisp_well", ovc::kind_public, nullptr},
    {"flow_rate_olf", ovc::kind_public, &vd::ipflowolf},
    {"fluid_density", ovc::kind_public, nullptr},
    {"flux_olf", ovc::kind_public, nullptr},
    {"freeze_thaw_temp_pm", ovc::kind_public, &vd::iptemppm},
    {"friction_olf", ovc::kind_public, &vd::ipfrictiono},
    {"head_chan", ovc::kind_public, &vd::ipheadc},
    {"head_dual", ovc::kind_public, &vd::ipheadd},
    {"head_frac", ovc::kind_public, &vd::ipheadf},
    {"head_olf", ovc::kind_public, &vd::ipheado},
    {"head_pm", ovc::kind_public, &vd::iphead},
    {"head_tile", ovc::kind_public, &vd::ipheadt},
    {"head_well", ovc::kind_public, &vd::ipheadw},
    {"ice_sat_pm", ovc::kind_public, &vd::ipicesat},
    {"iconc_pm", ovc::kind_public, nullptr},
    {"mass_sorbed_pm", ovc::kind_public, nullptr},
    {"max_depth_chan", ovc::kind_public, &vd::ipmaxdepthc},
    {"max_depth_olf", ovc::kind_public, &vd::ipmaxdeptho},
    {"newton_residual_pm", ovc::kind_public, &vd::ipnewt},
    {"cumulative_newton_residual_pm", ovc::kind_public, &vd::ipnewtcum},
    {"permafrost_pm", ovc::kind_public, &vd::ipperm},
    {"pet_olf", ovc::kind_public, nullptr},
    {"porosity_pm", ovc::kind_public, &vd::ippor},
    {"pressure_head_dual", ovc::kind_public, &vd::ippheadd},
    {"pressure_head_frac", ovc::kind_public, &vd::ippheadf},
    {"pressure_head_pm", ovc::kind_public, &vd::ipphead},
    {"pressure_head_tile", ovc::kind_public, &vd::ippheadt},
    {"pressure_head_well", ovc::kind_public, &vd::ippheadw},
    {"q_dual", ovc::kind_public, &vd::ipdarcyd},
    {"q_pm", ovc::kind_public, &vd::ipdarcy},
    {"rain_olf", ovc::kind_public, nullptr},
    {"rate_pm", ovc::kind_public, &vd::ipreac},
    {"saturation_dual", ovc::kind_public, &vd::ipsatd},
    {"saturation_frac", ovc::kind_public, &vd::ipsatf},
    {"saturation_pm", ovc::kind_public, &vd::ipsat},
    {"soilfrost_pm", ovc::kind_public, nullptr},
    {"solidconc_dual", ovc::kind_public, nullptr},
    {"solidconc_pm", ovc::kind_public, nullptr},
    {"time_varying_k_pm", ovc::kind_public, &vd::iptvk},
    {"time_varying_por_pm", ovc::kind_public, &vd::iptvpor},
    {"time_varying_stor_pm", ovc::kind_public, &vd::iptvstor},
    {"time_varying_topo", ovc::kind_public, &vd::iptopo},
    {"time_varying_zones_pm", ovc::kind_public, &vd::ipzonepm},
    {"v_dual", ovc::kind_public, &vd::ipveld},
    {"v_frac", ovc::kind_public, &vd::ipfvel},
    {"v_olf", ovc::kind_public, &vd::ipovel},
    {"v_pm", ovc::kind_public, &vd::ipvel},
    {"v_well", ovc::kind_public, &vd::wellvelext},
    {"vol_water_content_pm", ovc::kind_public, &vd::ipvwc},
    {"vol_water_content_dual", ovc::kind_public, &vd::ipvwcd},
    {"water_depth_chan", ovc::kind_public, &vd::ipdepthc},
    {"water_depth_olf", ovc::kind_public, &vd::ipdeptho},
    {"mine_advance", ovc::kind_internal, &vd::ipmineface},
    {"wall_k_pm", ovc::kind_internal, &vd::ipwallk},
    {"wall_leakage_pm", ovc::kind_internal, &vd::ipwall},
    {"water_age_pm", ovc::kind_internal, &vd::ipwage},
    {"water_age_dual", ovc::kind_internal, &vd::ipwage},
    {"water_age_olf", ovc::kind_internal, &vd::ipwage},
    {"water_age_frac", ovc::kind_internal, &vd::ipwage},
    {"water_age_well", ovc::kind_internal, &vd::ipwage},
    {"water_age_tile", ovc::kind_internal, &vd::ipwage},
    {"water_age_chan", ovc::kind_internal, &vd::ipwage},
};

// Counters of the numbered files that no output variable switches.
int* const unswitched_counters[] = {&vd::ipcond,     &vd::ipdens,        &vd::tilevelext, &vd::chanvelext,
                                    &vd::ipkrw_elem, &vd::ipsw_elem,     &vd::iprainsnow, &vd::iphmc,
                                    &vd::iptrav,     &vd::ipinflcoeffpm, &vd::ipbccsv};

}  // namespace

// The Newton residuals default to off, every other variable to on.
void setdefaultoutputcontrol() {
    // Registering a name that is already known overwrites its kind and switch, so calling this
    // again after the control file was read would undo the user's choices.
    for (const ListedVariable& v : listed) {
        const bool off = v.name == "newton_residual_pm" || v.name == "cumulative_newton_residual_pm";
        ovc::registervar(v.name, v.kind, !off);
    }
}

// The match is exact in upper and lower case, unlike the registry's own search: "Head_PM" stops
// the run here although findvar would find head_pm. Only trailing blanks are forgiven.
int* listedcounter(std::string_view variable) {
    const std::string name = rt::rtrim(variable);
    for (const ListedVariable& v : listed)
        if (v.name == name) return v.counter;
    // Reached only when no row matched. A listed name without a counter has already returned
    // nullptr above, so callers can tell the two cases apart.
    fatalerror("Output variable " + name + " is written but not in the output-variable list");
}

bool listedenabled(std::string_view variable) {
    // Called only for its stop on an unlisted name; the counter is not used. outputenabled treats
    // an unknown name as switched on, so a misspelt name would otherwise be written without any
    // switch.
    listedcounter(variable);
    // While the registry is still empty, every listed name counts as on, the Newton residuals
    // included, so setdefaultoutputcontrol has to come first.
    return ovc::outputenabled(variable);
}

// Hands out the counter itself, so a change by the caller lasts. Where rows share a counter the
// change is seen by all of them: numbering a file of ETActual_olf also moves the number for
// ETEvap_olf, as both use ipet.
int& outputcounter(std::string_view variable) {
    int* c = listedcounter(variable);
    // Variables numbered by another file's index or per species have nothing to refer to, so the
    // run stops before a null pointer is followed.
    if (!c) fatalerror("Output variable " + std::string(variable) + " has no counter of its own");
    return *c;
}

std::vector<int*> outputcounters() {
    // The counters without a switch come first, and they also take part in the duplicate test
    // below.
    std::vector<int*> out(std::begin(unswitched_counters), std::end(unswitched_counters));
    // Rows without a counter are passed over, and a shared counter is taken once, compared by
    // address: ipet stands in six rows and ipwage in seven, yet each appears once in the result. A
    // caller that adds to every counter would otherwise advance these several times.
    for (const ListedVariable& v : listed)
        if (v.counter && std::find(out.begin(), out.end(), v.counter) == out.end()) out.push_back(v.counter);
    return out;
}

// The views point at string literals and stay valid for the whole run. The order is that of the
// list, not the sorted order of the registry.
std::vector<std::string_view> listedvariables() {
    std::vector<std::string_view> out;
    for (const ListedVariable& v : listed) out.push_back(v.name);
    return out;
}

// The defaults must be registered before the file is read, because the reader changes only names
// it finds and reports the others as unrecognized. Sorting in between lets it look each name up by
// binary search.
void checkoutputvarcontrolfile() {
    setdefaultoutputcontrol();
    ovc::sortoutputcontrol();
    // The prefix is trimmed before the ending is added: "run1" followed by blanks gives
    // run1.output_variable.control.
    const std::string name = rt::rtrim(vr_data::prefix) + ".output_variable.control";
    // An existing file is only read, never rewritten, so the user's edits survive. A variable it
    // does not mention keeps its default.
    if (rt::file_exists(name)) {
        ovc::readoutputcontrolfile(name);
    } else {
        ovc::writeoutputcontrolfile(name);
    }
    // Reading changes switches but adds no entries, so the order normally still holds and this
    // call returns at once. It guarantees sorted keys for the lookups during the run.
    ovc::sortoutputcontrol();
}

}  // namespace tnw
