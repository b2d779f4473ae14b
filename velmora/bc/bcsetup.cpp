// What read_bc does after the boundary-condition file is closed: scale factors and scaling rasters,
// outlet references, the set pass with the presence flags, the flow records and the per-type arrays
// of the global model state with their start values.
#include "velmora/bc/bcsetup.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcsets.h"
#include "velmora/bc/flowbc_checks.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

using namespace bc_data;
using stringhelpersmod::tostring_i4;

namespace {

// A parameter that holds a whole number (a node, a domain): one beyond the integers, or not a
// number, is refused with its condition.
int iparam(int i, int k) {
    // The fraction is dropped towards zero before the range test, so 12.7 becomes 12 and -0.5
    // becomes 0. The test must come before the cast, because casting a double outside the int
    // range is undefined in C++.
    const double v = std::trunc(bc_parameters(k, i));
    // The condition is written as a negated "inside the range", so that NaN, for which both
    // comparisons are false, is refused too. Testing for "below or above" instead would let NaN
    // through to the cast.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        input_error("Boundary condition " + std::to_string(i) + " (" + rt::rtrim(bc_name(i)) +
                    "): parameter " + std::to_string(k) + " is " +
                    stringhelpersmod::tostring_r8(bc_parameters(k, i)) +
                    ", not a whole number of the integer range.");
    return static_cast<int>(v);
}

// Step 1: scale factors, scaling rasters and the outlet of each "Flux nodal from outlet" condition.
void scalefactorsandoutlets() {
    // The first four entries of the mesh box are its x and y limits. The scaling raster is a
    // plan-view raster, whatever plane the condition's own value rasters lie in.
    const auto& a = vr_data::meshaabb;
    const std::array<double, 4> box = {a[0], a[1], a[2], a[3]};
    for (int i = 1; i <= nbc; ++i) {
        // Parameter 11 is the constant factor. getbcscalefactor returns it when the condition has
        // no time table of factors; a table replaces it and is not multiplied by it.
        bc_scaling_factor(i) = param(i, 11);
        bc_scaling_rname(i) = bc_char_param2(i);
        // The raster is opened once here, at band 1, and getbcrasterscalefactor reads it later.
        // Both places make the same isnonename test, so a condition without a scaling raster is
        // not looked up in an empty one.
        if (!isnonename(bc_scaling_rname(i)))
            bc_scaling_raster(i).init(rt::rtrim(bc_scaling_rname(i)), 1, box, vr_data::raster_retry_timeout);
        if (bc_type(i) != bct::fluxnodaloutlet) continue;
        // Conditions are numbered from 1, so 0 can mean "not found yet". The loop condition tests
        // it as well, so with duplicate names the first match is the one taken.
        int found = 0;
        for (int j = 1; j <= nbc && found == 0; ++j)
            if (stringhelpersmod::strcmpi1(bc_name(j), bc_char_param(i))) found = j;
        if (found == 0)
            input_error("Unable to find outlet BC " + rt::rtrim(bc_char_param(i)) +
                        " for flux nodal from outlet BC " + rt::rtrim(bc_name(i)) + ".");
        // The name is resolved to a condition number once and kept in parameter 1. If the named
        // outlet is the third condition, parameter 1 becomes 3.
        bc_parameters(1, i) = found;
    }
}

// The presence flag of a type; counts reservoirs and spillway reservoirs.
void setflag(int type, int& nspill) {
    using namespace vr_data;
    // Held-head types are recognised by their flux array in bctypetable, so codes 1, 2, 3, 29, 32
    // and 40 set the head flag here and need no case below. A new type with another flux array
    // does need its own case, or its array is not created in pertypearrays.
    if (heldhead(type)) {
        existbc_head = true;
        return;
    }
    switch (type) {
        case bct::seepage:
            existbc_seepage = true;
            break;
        case bct::flux:
            existbc_flux = true;
            break;
        case bct::fluxnodal:
            existbc_fluxnodal = true;
            break;
        // Rain sets the flux flag as well, because its row in bctypetable feeds qbc_flux. Its own
        // flag is still needed for the overland array rainbcflux.
        case bct::rain:
            existbc_rain = true;
            existbc_flux = true;
            break;
        case bct::freedrainage:
            existbc_freedrainage = true;
            break;
        case bct::simpleriver:
            existbc_simpleriver = true;
            break;
        case bct::simpledrain:
            existbc_simpledrain = true;
            break;
        case bct::seepagenode:
            existbc_seepagenode = true;
            break;
        case bct::fluidtransfer:
            existbc_fluidtransfer = true;
            break;
        case bct::criticaldepth:
            existbc_criticaldepth = true;
            break;
        case bct::zerodepthgradient:
            existbc_zerodepthgradient = true;
            break;
        case bct::potentialet:
            existbc_potentialet = true;
            break;
        case bct::criticaldepthchan:
            existbc_criticaldepthchan = true;
            break;
        case bct::zerodepthgradientchan:
            existbc_zerodepthgradientchan = true;
            break;
        case bct::snowmelt:
            existbc_snowmelt = true;
            break;
        case bct::fluxnodaloutlet:
            existbc_fluxnodaloutlet = true;
            break;
        case bct::rainsnowmelt:
            existbc_rainsnowmelt = true;
            break;
        case bct::reservoir:
            existbc_reservoir = true;
            // The count sizes ioutrsv in pertypearrays. It is a global that is only incremented
            // here, so bcsetupafterreading sets it to 0 before the pass.
            ++nrsv;
            break;
        case bct::fluxtnw:
            existbc_fluxtnw = true;
            break;
        case bct::makeupwater:
            existbc_makeupwater = true;
            break;
        case bct::fluxnodalpressure:
            existbc_fluxnodalpressure = true;
            break;
        // Both mass flux types share one flag because they feed the same array, qbc_nodalmassflux.
        case bct::nodalmassflux:
        case bct::nodalmassfluxconc:
            existbc_nodalmassflux = true;
            break;
        case bct::specifiedheatflux:
            existbc_specifiedheatflux = true;
            break;
        case bct::tunnel:
            existbc_tunnel = true;
            break;
        case bct::irrigation:
            existbc_irrigation = true;
            break;
        case bct::reservoirspillway:
            existbc_reservoirspillway = true;
            // This count sizes resspilldata, which pertypearrays later fills by going through the
            // conditions of this same type.
            ++nspill;
            break;
        case bct::uniformmassremoval:
            existbc_uniformmassremoval = true;
            break;
        default:
            break;
    }
}

// Step 2: the set pass over the conditions.
void setpass(int& nspill) {
    for (int i = 1; i <= nbc; ++i) {
        const std::string file = bcsetfilename(i);
        const std::string name = rt::rtrim(bc_name(i));
        // The kind of set decides which list is read. Face and segment conditions also end up with
        // a node list, since the checks and weights below work on nodes.
        switch (bcsetkindoftype(bc_type(i))) {
            case bcsetkind::node:
                getnodelist(file, bc_nodelist(i), name);
                trimbcnodelist(bc_name(i), bc_domain(i), bc_nodelist(i));
                break;
            case bcsetkind::face:
                getfacelist(file, bc_facelist(i), name);
                // The list is trimmed to the condition's domain before the nodes are derived from
                // it. In the reverse order, nodes of faces that were trimmed away would stay in
                // the node list.
                trimbcfacelist(bc_name(i), bc_domain(i), bc_facelist(i));
                facelist_to_nodelist(i);
                break;
            case bcsetkind::segment:
                getsegmentlist(file, bc_seglist(i), name);
                trimbcseglist(bc_name(i), bc_domain(i), bc_seglist(i));
                // As with faces, the nodes come from the segments left after trimming.
                segmentlist_to_nodelist(i);
                break;
            case bcsetkind::none:
                break;
        }
        warnsetrepeats(i);
        setflag(bc_type(i), nspill);
        // A mapping must name a row for every node of the list, or the look-up would run past it.
        if (bc_input_type(i) == 7 && bc_maptnw(i).nnode < bc_nodelist(i).size)
            input_error("Mapping file " + rt::rtrim(bc_mapping_name(i)) + " holds " +
                        tostring_i4(bc_maptnw(i).nnode) + " rows for " + tostring_i4(bc_nodelist(i).size) +
                        " nodes\n" + bcdescription(i));
        // The weights are indexed by position in the node list, so they are sized here, once the
        // list has its final length. getbcpointvalue multiplies a constant value by entry i of
        // this array.
        if (bc_uniform_cv_weight(i)) {
            rt::Array<double>& w = bc_flux_weight(i);
            check_alloc(w.allocate(std::max(bc_nodelist(i).size, 0)),
                        "bc uniform control volume weighting array");
        }
    }
}

// Creates a real array of n entries when it is not held (fill when new), then sets it to `each`
// when given, with one check.
void newreal(rt::Array<double>& a, int n, const char* label, std::optional<double> each = 0.0,
             std::optional<double> whennew = std::nullopt) {
    // Kept when already there, but sized afresh for a model of other counts.
    if (!a.allocated() || a.size() != std::max(n, 0)) {
        // A negative count is taken as 0, here and in the size test above. Without the same clamp
        // in both places, a negative n would never equal the held size and the array would be
        // created again on each call.
        check_alloc(a.allocate(std::max(n, 0)), label);
        if (whennew) a.fill(*whennew);
    }
    // By default this sets a held array back to 0 as well, so fluxes of an earlier model do not
    // carry over. Passing nullopt for `each` leaves the contents of a held array of the right size
    // alone.
    if (each) a.fill(*each);
}

// An always-created real array of nbc entries, 0.
void alwaysreal(rt::Array<double>& a, const char* label) {
    // Unlike newreal, there is no test for a held array: it is allocated on each call, so its size
    // follows the current number of conditions.
    check_alloc(a.allocate(std::max(nbc, 0)), label);
}

// A nodal flux array with its node-activity array, created together when the first is not held.
void newrealandactive(rt::Array<double>& q, rt::Array<std::uint8_t>& active, const char* label, bool zero) {
    const int n = std::max(vr_data::nunk, 0);
    // The pair is replaced together when either size is off, so that one node index is valid in
    // both arrays.
    if (!q.allocated() || q.size() != n || active.size() != n) {
        // The second allocation is tried only if the first succeeded, so the status handed to
        // check_alloc is that of the first failure. The longer chains below work the same way.
        int st = q.allocate(n);
        if (st == 0) st = active.allocate(n);
        check_alloc(st, label);
    }
    if (zero) q.fill(0.0);
}

// Step 4 and its details, steps 5-7: the per-type arrays in the order of their blocks.
void pertypearrays(int nspill) {
    using namespace vr_data;
    const int nu = std::max(nunk, 0);
    const int nb = std::max(nbc, 0);

    // The flags set by setpass decide which blocks run, so an array for a type that the model does
    // not name is not created here.
    if (existbc_fluxnodal) {
        check_alloc(head_rising.allocate(nb), "head_rising(nbc)");
        head_rising.fill(1);
        check_alloc(head_falling.allocate(nb), "head_falling(nbc)");
        head_falling.fill(1);
        newreal(qbc_fluxnodal, nu, "QBc_FluxNodal(nunk)");
        for (int i = 1; i <= nbc; ++i) {
            if (bc_type(i) != bct::fluxnodal) continue;
            // Target head control applies when parameter 7 names an observation node and parameter
            // 9 is 0. A node below 1, such as 0, means there is no control, and parameter 8 is
            // then left unread.
            if (iparam(i, 7) < 1 || param(i, 9) != 0.0) continue;
            const int d = iparam(i, 8);
            if (!domainexists(d)) input_error("Flux nodal BC domain for target head control undefined.");
            const int node = iparam(i, 7);
            // The unknown number starts at 0 and stays there when the node lies beyond nn, so that
            // case and a node outside the domain end in the same message below.
            int u = 0;
            if (node >= 1 && node <= nn) pm_node_to_nunk(d, node, u);
            if (u == 0)
                input_error(
                    "Flux nodal BC observation point for target head control outside specified domain.");
            // Parameter 8 changes meaning here: it held the domain number and now holds the global
            // unknown of the observation node. The domain must therefore be read into d first, and
            // later code must not take parameter 8 for a domain.
            bc_parameters(8, i) = u;
        }
    }
    if (existbc_fluxnodalpressure) newreal(qbc_fluxnodalpressure, nu, "QBc_FluxNodalPressure(nunk)");
    if (existbc_head) newreal(qbc_head, nu, "QBc_Head(nunk)");
    // Rain and flux conditions share this array, as their rows in bctypetable say.
    if (existbc_flux || existbc_rain) newreal(qbc_flux, nu, "QBc_Flux(nunk)");
    if (existbc_rain || existbc_rainsnowmelt) newreal(rainbcflux, nnolf, "RainBcFlux(nnolf)");
    // One outlet condition with parameter 2 above 0 is enough to create the buffer, which then has
    // a row for each condition and not just for the outlet ones. Otherwise a buffer left by an
    // earlier model is released.
    if (existbc_fluxnodaloutlet) {
        bool buffered = false;
        for (int i = 1; i <= nbc; ++i)
            if (bc_type(i) == bct::fluxnodaloutlet && param(i, 2) > 0.0)
                buffered = true;  // NaN does not count
        // The buffer is there only when some outlet condition asks for one: its presence switches
        // the buffer's balance line and restart item.
        if (buffered)
            check_alloc(fnoreservoir.allocate(nb, 2), "Flux nodal from outlet reservoir");
        else
            fnoreservoir.deallocate();
        newreal(qbc_fluxnodaloutlet, nu, "QBc_FluxNodalOutlet(nunk)");
    }
    if (existbc_fluxtnw) newreal(qbc_fluxtnw, nu, "QBc_FluxTNW(nunk)");
    if (existbc_irrigation) newreal(qbc_irrigation, nu, "QBc_Irrigation(nunk)");
    if (existbc_potentialet) {
        if (!qbc_potentialet.allocated()) {
            int st = qbc_potentialet.allocate(nu);
            if (st == 0) st = qbc_npet.allocate(nu);
            check_alloc(st, "QBc_PotentialET(nunk)");
        }
        qbc_potentialet.fill(0.0);
        qbc_npet.fill(0.0);
        if (!qbc_total_pet.allocated()) {
            int st = qbc_total_pet.allocate(nb);
            if (st == 0) st = qbc_total_aet.allocate(nb);
            check_alloc(st, "QBc_total_PET(nbc), QBc_total_AET(nbc)");
        }
        if (!canopy_evap.allocated()) {
            const int no = std::max(nnolf, 0);
            int st = canopy_evap.allocate(no);
            for (rt::Array<double>* a : {&surf_evap, &pm_evap, &pm_trans, &tot_et, &stor_int_olfnodes})
                if (st == 0) st = a->allocate(no);
            check_alloc(st, "plot ET output arrays");
        }
        for (rt::Array<double>* a :
             {&canopy_evap, &surf_evap, &pm_evap, &pm_trans, &tot_et, &stor_int_olfnodes})
            a->fill(0.0);
    }
    if (existbc_freedrainage) newreal(qbc_freedrainage, nu, "QBc_FreeDrainage(nunk)");
    if (existbc_simpledrain) {
        newrealandactive(qbc_simpledrain, simpledrain_nodeactive, "QBc_SimpleDrain(nunk)", true);
        alwaysreal(bc_m_simpledrain_out, "bc_M_SimpleDrain_Out(nbc)");
    }
    if (existbc_tunnel) {
        newrealandactive(qbc_tunnel, tunnel_nodeactive, "QBc_Tunnel(nunk)", true);
        alwaysreal(bc_m_tunnel_out, "bc_M_Tunnel_Out(nbc)");
    }
    if (existbc_makeupwater)
        newrealandactive(qbc_makeupwater, makeupwater_nodeactive, "QBc_MakeupWater(nunk)", true);
    if (existbc_simpleriver) newreal(qbc_simpleriver, nu, "QBc_SimpleRiver(nunk)");
    // The last argument is false, so a held seepage node array of the right size keeps its fluxes,
    // while the drain, tunnel and makeup water arrays above start again at 0.
    if (existbc_seepagenode)
        newrealandactive(qbc_seepagenode, seepagenode_nodeactive, "QBc_SeepageNode(nunk)", false);
    if (existbc_seepage) {
        // Passing nullopt keeps the fluxes of a held array, in line with the seepage node block
        // above.
        newreal(qbc_seepage, nu, "QBc_Seepage(nunk)", std::nullopt);
        if (!seepage_nodeactive.allocated() || seepage_nodeactive.size() != nu)
            check_alloc(seepage_nodeactive.allocate(nu), "Seepage_NodeActive(nunk)");
    }
    // Seepage faces and seepage nodes share this array, matching balancegroup, which books the
    // outflow of both under seepage.
    if (existbc_seepage || existbc_seepagenode) alwaysreal(bc_m_seepage_out, "bc_M_Seepage_Out(nbc)");
    if (existbc_zerodepthgradient) newreal(qbc_zerodepthgradient, nu, "QBc_ZeroDepthGradient(nunk)");
    if (existbc_criticaldepth) {
        newreal(qbc_criticaldepth, nu, "QBc_CriticalDepth(nunk)");
        alwaysreal(bc_m_criticaldepth_out, "bc_M_CriticalDepth_Out(nbc)");
    }
    if (existbc_criticaldepthchan) newreal(qbc_criticaldepthchan, nu, "QBc_CriticalDepthChan(nunk)");
    if (existbc_zerodepthgradientchan)
        newreal(qbc_zerodepthgradientchan, nu, "QBc_ZeroDepthGradientChan(nunk)");
    if (existbc_snowmelt) newreal(qbc_snowmelt, nu, "QBc_SnowMelt(nunk)");
    if (existbc_fluidtransfer) newreal(qbc_fluidtransfer, nu, "QBc_FluidTransfer(nunk)");
    if (existbc_rainsnowmelt) {
        // Set afresh for each model read: a model read before may have other overland counts.
        const int ne_ = std::max(nolfe, 0), no = std::max(nnolf, 0);
        int st = qbc_rainsnowmelt.allocate(nu);
        // The five arrays in this loop have an entry for each overland element, the two in the
        // next loop one for each overland node. Mixing the two counts up would index past the end
        // of the shorter arrays.
        for (rt::Array<double>* a : {&snowdepth, &snowdepth_old, &qliquid, &qsnowmelt, &qsnowfall})
            if (st == 0) st = a->allocate(ne_);
        for (rt::Array<double>* a : {&snowcoverelev, &snowdepthswe})
            if (st == 0) st = a->allocate(no);
        check_alloc(st, "read_bc :: Rain and snow fall variables");
        snowdepth_old.fill(-999.0);
        for (rt::Array<double>* a : {&qbc_rainsnowmelt, &qliquid, &qsnowmelt, &qsnowfall}) a->fill(0.0);
    }
    if (existbc_reservoir) {
        newreal(qbc_reservoir, nu, "QBc_Reservoir(nunk)");
        // Set afresh for each model read: a model read before may have other conditions.
        int st = 0;
        for (rt::Array<double>* a :
             {&reservoir_storage_old, &reservoir_storage, &reservoir_dsdt, &reservoir_max_storage,
              &reservoir_min_storage, &reservoir_head, &reservoir_schedule_s, &reservoir_schedule_dsdt})
            if (st == 0) st = a->allocate(nb);
        check_alloc(st, "Reservoir_Storage(nbc)");
        // Entries are indexed by condition number, so those of other types are filled as well,
        // from whatever their parameters 7 to 9 hold. Only the reservoir entries mean anything.
        for (int i = 1; i <= nbc; ++i) {
            reservoir_storage_old(i) = param(i, 7);
            reservoir_max_storage(i) = param(i, 8);
            reservoir_min_storage(i) = param(i, 9);
        }
        // Current and scheduled storage both start from the initial storage, so these assignments
        // must follow the loop that reads parameter 7.
        reservoir_storage = reservoir_storage_old;
        reservoir_schedule_s = reservoir_storage_old;
        reservoir_schedule_dsdt.fill(0.0);
        reservoir_dsdt.fill(0.0);
        reservoir_head.fill(0.0);
        check_alloc(ioutrsv.allocate(nrsv), "Reservoir BC file units arrays");
    }
    if (existbc_reservoirspillway) {
        newreal(qbc_reservoirspillway, nu, "QBc_ReservoirSpillway(nunk)");
        check_alloc(resspilldata.allocate(nspill), "Reservoir with spillway data array");
        // Spillway data are packed in condition order and not indexed by condition number. With
        // types 39, 10 and 39, nspill is 2, and entries 1 and 2 take parameter 7 of conditions 1
        // and 3. k cannot pass nspill, because setflag counted the same conditions.
        int k = 0;
        for (int i = 1; i <= nbc; ++i)
            if (bc_type(i) == bct::reservoirspillway) resspilldata(++k).storage_init = param(i, 7);
    }
    if (existbc_nodalmassflux) newreal(qbc_nodalmassflux, nu, "Nodal mass flux data array");
    if (existbc_specifiedheatflux) newreal(qbc_specifiedheatflux, nu, "Specified heat flux data array");
    if (existbc_uniformmassremoval) {
        newreal(qbc_uniformmassremoval, nu, "Uniform mass removal data array");
        // The nodes of one sheet are the total divided by the number of sheets: 3000 nodes with nz
        // = 10 give 300. The test avoids a division by zero when nz is not set. The map is built
        // with nln / 2 nodes per element, so 6 becomes 3.
        const int nsheet = nz != 0 ? nn / nz : 0;
        utilsmod::nodetoelementmap(nsheet, ne2d, nln / 2, in, nodetoelem2dindptr, nodetoelem2dindices);
    }
}

}  // namespace

// The order matters. Outlet names are resolved first, the set pass then fills the node lists,
// flags and counts, the flow records take those lists, and the per-type arrays need the flags and
// counts. The input checks come last, when the lists and arrays are in place.
void bcsetupafterreading() {
    scalefactorsandoutlets();
    vr_data::nrsv = 0;
    int nspill = 0;
    setpass(nspill);
    for (int i = 1; i <= nbc; ++i)
        if (bc_equation(i) == 1) bc_flow(i).initbcflowdata(bc_nodelist(i), bc_domain(i));
    pertypearrays(nspill);
    checkflowbcinputs();
}

}  // namespace tnw
