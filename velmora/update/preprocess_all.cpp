// The per-step update of every time-varying property.
#include "velmora/update/preprocess_all.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/update/conductivity_modifiers.h"
#include "velmora/update/lai_friction.h"
#include "velmora/update/timevaryingtopography.h"
#include "velmora/update/timevaryingzones.h"
#include "velmora/update/uplift_data.h"

namespace tnw {

namespace vd = vr_data;

void setkinitial() {
    setkinitial(1, vr_data::ne);
}

// Both ends are included. With conductivities held by zone the arrays are not indexed by element,
// so the copy must not run.
void setkinitial(int first, int last) {
    using namespace vr_data;
    if (!k_variable) return;
    for (int e = first; e <= last; ++e) {
        kxx(e) = kxx0(e);
        kyy(e) = kyy0(e);
        kzz(e) = kzz0(e);
    }
}

// For each reservoir condition, looks for the storage-table time nearest to cur_time and takes its
// value only if that time is close enough. Unlike the other updates of the step, it works at
// cur_time rather than sim_time.
void setreservoirinitialstorage() {
    using namespace vr_data;
    // Staying below the shorter of the two steps keeps a table time from matching from a full step
    // away: with steps of 20 and 10 the tolerance is 9.
    const double tol = 0.9 * std::min(deltaprev, delta);
    int k = 0;
    for (int i = 1; i <= bc_data::nbc; ++i) {
        if (bc_data::bc_type(i) != bct::reservoirspillway) continue;
        // Counts every reservoir condition before any of the skips below, so that k stays the
        // position in resspilldata even when a table is empty or has no matching time.
        ++k;
        auto& table = bc_data::bc_res_context(i).storagetable;
        if (table.empty()) continue;
        table.cachetimepanel(cur_time);
        const int p = table.queryindex(cur_time);
        if (p == 0) continue;
        const double dl = std::abs(cur_time - table.gettime(p));
        const double dr = std::abs(cur_time - table.gettime(p + 1));
        int chosen = 0;
        // The nearer end of the panel is tested, the later one on a tie. With table times 100 and
        // 200, cur_time 195 and tolerance 9, dl is 95 and dr is 5, so the entry at 200 is chosen;
        // at cur_time 150 neither end is within reach and the storage stays as it is.
        if (dr > dl) {
            if (dl <= tol) chosen = p;
        } else if (dr <= tol) {
            chosen = p + 1;
        }
        if (chosen == 0) continue;
        const double v = table.value(chosen);
        resspilldata(k).storage_init = v;
        if (idbg > 0)
            rt::write_line(idbg, "Reservoir BC " + rt::rtrim(bc_data::bc_name(i)) +
                                     " initial storage set to " + stringhelpersmod::tostring_r8(v) +
                                     " @ t = " + stringhelpersmod::tostring_r8(cur_time));
    }
}

// The order matters: zones and mesh shifts come first, then the conductivity reset with its
// modifiers, and last the steps that work on the resulting values. Apart from the reservoir
// storage, the times passed here are sim_time, the end of the attempt.
void preprocess_all() {
    using namespace vr_data;
    if (tv_pm_npanel > 0) timevaryingpmzones(sim_time);
    modify_grid();
    if (upliftexists) upliftset();
    // The conductivity reset, permafrost, soil frost, time-dependent zones, the mine plan and the
    // impedance reduction, in that order, block by block of elements where the lists allow.
    update_element_k(sim_time);
    // Has to follow update_element_k, whose reset would otherwise wipe out this reduction.
    if (time_varying_k_temp_raster) kreductionbytempraster(sim_time);
    if (tv_et_npanel > 0) timevaryingetzonesraster(sim_time);
    if (evapotranspiration) updatelai();
    if (overland_flow) updatefriction();
    if (channelsexist)
        for (auto& table : chanstrmbedktv)
            if (!table.empty()) table.cachetimepanel(sim_time);
    if (domineplan) mineplan.opropbymining(sim_time);
    if (atmospheric_bc)
        for (int i = 1; i <= ntvjsn; ++i) tvjsn(i).cachetimepanel(sim_time);
    // Follows the conductivity modifiers because its zone update moves the modified conductivities
    // between elements of a column.
    if (gotvtopo) timevaryingtopography();
    if (existbc_reservoirspillway) setreservoirinitialstorage();
    if (tvwallkcount > 0) settvwallk();
    if (!impsurfmask.empty()) impsurfmask.setattime(sim_time);
}

// Checks in two passes: first that every active modifier finds its property stored by element,
// then that each listed element number lies in 1..ne, since the modifiers use these numbers as
// array indices.
void check_element_modifiers() {
    using namespace vr_data;
    // The modifiers write kxx(e), kyy(e), kzz(e) for element numbers e; with conductivities held
    // by zone that would change a whole zone or write past the zone arrays, and nothing would reset
    // them between steps.
    auto refuse = [](const std::string& what, const std::string& arrays) {
        input_error(what + " changes element " + arrays + ", which this model gives by zone.");
    };
    const bool kmod = num_perm_elems > 0 || num_soilfrost_elems > 0 || time_dependent_k ||
                      k_reduction_by_impedance || time_varying_k_temp_raster || domineplan;
    // Permafrost is also tested for porosity and tortuosity below, because those can be held by
    // zone even when the conductivities are held by element.
    if (kmod && !k_variable) {
        if (num_perm_elems > 0) refuse("Permafrost", "conductivities");
        if (num_soilfrost_elems > 0) refuse("Soil frost", "conductivities");
        if (time_dependent_k) refuse("Time-dependent conductivity", "conductivities");
        if (k_reduction_by_impedance) refuse("Conductivity reduction by impedance", "conductivities");
        if (time_varying_k_temp_raster)
            refuse("Conductivity reduction by temperature rasters", "conductivities");
        if (domineplan) refuse("The mine plan", "conductivities");
    }
    if (num_perm_elems > 0 && goperm_por && !por_variable) refuse("Permafrost", "porosities");
    // Tortuosity counts only when transport is simulated, so a flow-only model passes with zone
    // values.
    if (num_perm_elems > 0 && goperm_dstar && transport && !tort_variable)
        refuse("Permafrost", "tortuosities");

    // Element numbers of the modifier lists must lie in the mesh.
    auto check = [](int e, const std::string& what) {
        if (e < 1 || e > ne)
            input_error(what + " lists element " + std::to_string(e) + " outside 1.." + std::to_string(ne) +
                        ".");
    };
    for (int i = 1; i <= num_perm_elems; ++i) check(jperm(i), "Permafrost");
    for (int i = 1; i <= num_soilfrost_elems; ++i) check(jsoilfrost(i), "Soil frost");
    if (time_dependent_k)
        for (int z = 1; z <= tvk_nzone; ++z)
            for (int k = 1; k <= tvk_nelem(z); ++k) check(tvk_elist(z, k), "Time-dependent conductivity");
    if (k_reduction_by_impedance)
        for (int z = 1; z <= kred_nzone; ++z)
            for (int k = 1; k <= kred_nelem(z); ++k)
                check(kred_elist(z, k), "Conductivity reduction by impedance");
    // Runs on the number of rasters alone, so their lists are checked even when the reduction is
    // switched off.
    for (int r = 1; r <= ntvktempraster; ++r)
        for (int e : tvktempraster(r).chosenelems) check(e, "Conductivity reduction by temperature rasters");
    if (domineplan)
        for (int f = 1; f <= mineplan.nfeatures; ++f)
            for (int e : mineplan.features(f).chosenelems) check(e, "The mine plan");
}

}  // namespace tnw
