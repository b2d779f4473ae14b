// The state before a run reads its boundary conditions: no flow condition present and no flux
// array held, for the fixtures of the condition tests.
#pragma once

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

// No flow condition present and no flux array held, as before a run reads its conditions.
inline void noflowconditions() {
    using namespace vr_data;
    // The list holds pointers, so the assignment reaches the shared flags themselves; a list of
    // plain values would only change copies. A flag not named here keeps its value from the
    // previous test.
    for (bool* f : {&existbc_head,
                    &existbc_seepage,
                    &existbc_flux,
                    &existbc_fluxnodal,
                    &existbc_rain,
                    &existbc_freedrainage,
                    &existbc_simpleriver,
                    &existbc_simpledrain,
                    &existbc_seepagenode,
                    &existbc_fluidtransfer,
                    &existbc_criticaldepth,
                    &existbc_zerodepthgradient,
                    &existbc_potentialet,
                    &existbc_criticaldepthchan,
                    &existbc_zerodepthgradientchan,
                    &existbc_snowmelt,
                    &existbc_fluxnodaloutlet,
                    &existbc_rainsnowmelt,
                    &existbc_reservoir,
                    &existbc_fluxtnw,
                    &existbc_makeupwater,
                    &existbc_fluxnodalpressure,
                    &existbc_nodalmassflux,
                    &existbc_specifiedheatflux,
                    &existbc_tunnel,
                    &existbc_irrigation,
                    &existbc_reservoirspillway,
                    &existbc_uniformmassremoval})
        *f = false;
    // The arrays are released and not just zeroed, because tests can ask whether an array is
    // allocated before they allocate it. The calls are made without checking whether an array is
    // currently held.
    for (auto* a : {&qbc_head,
                    &qbc_flux,
                    &qbc_fluxnodal,
                    &qbc_fluxnodalpressure,
                    &qbc_fluxnodaloutlet,
                    &qbc_fluxtnw,
                    &qbc_irrigation,
                    &qbc_potentialet,
                    &qbc_npet,
                    &qbc_freedrainage,
                    &qbc_simpledrain,
                    &qbc_tunnel,
                    &qbc_makeupwater,
                    &qbc_simpleriver,
                    &qbc_seepagenode,
                    &qbc_seepage,
                    &qbc_zerodepthgradient,
                    &qbc_criticaldepth,
                    &qbc_criticaldepthchan,
                    &qbc_zerodepthgradientchan,
                    &qbc_snowmelt,
                    &qbc_fluidtransfer,
                    &qbc_rainsnowmelt,
                    &qbc_reservoir,
                    &qbc_reservoirspillway,
                    &qbc_nodalmassflux,
                    &qbc_specifiedheatflux,
                    &qbc_uniformmassremoval,
                    &qbc_total_pet,
                    &qbc_total_aet})
        a->deallocate();
    // A braced list of pointers has a single element type, so an array of a different type cannot
    // simply be added to one of these loops and needs its own list or call.
    for (auto* a :
         {&rainbcflux, &snowdepth, &snowdepth_old, &qliquid, &qsnowmelt, &qsnowfall, &snowcoverelev,
          &snowdepthswe, &reservoir_storage_old, &reservoir_storage, &reservoir_dsdt, &reservoir_max_storage,
          &reservoir_min_storage, &reservoir_head, &reservoir_schedule_s, &reservoir_schedule_dsdt})
        a->deallocate();
    // A flag left at 1 would outlast its condition: the seepage face hold acts on active nodes
    // even if no condition names them, and would change rows in a later test.
    for (auto* a : {&seepage_nodeactive, &seepagenode_nodeactive, &simpledrain_nodeactive, &tunnel_nodeactive,
                    &makeupwater_nodeactive})
        a->deallocate();
    fnoreservoir.deallocate();
    resspilldata.deallocate();
    ioutrsv.deallocate();
    // Reset together with the reservoir arrays, so that no count is left that refers to released
    // storage.
    nrsv = 0;
}

}  // namespace tnw::testing
