// Boundary bookkeeping of the travel-time and age analyses from the boundary fluxes of each
// converged flow step: the in/out nodes and their flows, the zero-age markers, the discharge total.
#include "velmora/bc/traveltime_bookkeeping.h"

#include <algorithm>
#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Clears the age species' block of the old concentrations.
void clear_age_block() {
    // Each species owns nunk consecutive entries of cold: with nunk = 1000 and age_isp = 2 the
    // block is 1001 to 2000.
    const int n = vd::nunk;
    const int first = (vd::age_isp - 1) * n + 1;
    for (int i = first; i < first + n; ++i) vd::cold(i) = 0.0;
}

void allocate_lists(const char* label_nodes, const char* label_flow) {
    const int n = std::max(vd::nunk, 0);
    // Without a second label both allocations share one check; the bitwise or runs both and joins
    // their status.
    if (label_flow == nullptr) {
        check_alloc(vd::inout_nodes.allocate(n) | vd::inout_flow.allocate(n), label_nodes);
    } else {
        check_alloc(vd::inout_nodes.allocate(n), label_nodes);
        check_alloc(vd::inout_flow.allocate(n), label_flow);
    }
    vd::inout_nodes.fill(0);
    vd::inout_flow.fill(0.0);
}

}  // namespace

void traveltimeinit() {
    if (vd::travel_time) {
        if (vd::first_timestep) {
            if (!vd::inout_nodes.allocated() || !vd::inout_flow.allocated())
                allocate_lists("inout_nodes,inout_flow", nullptr);
            vd::inout_nodes.fill(0);
            if (vd::find_zero_age_zones) clear_age_block();
        } else {
            vd::nbzage = 0;
            // The recordings count the step's nodes only, so that the compacted list of the step
            // holds as many entries as were recorded.
            vd::nbinoutn = 0;
            // Allocating again fits the lists to the current nunk and clears both.
            vd::inout_nodes.deallocate();
            vd::inout_flow.deallocate();
            allocate_lists("inout_nodes", "inout_flow");
        }
    } else if (vd::mean_age) {
        vd::nbzage = 0;
        // With krestarc set the old concentrations are kept. In steady state they are cleared in
        // the first step alone, so markers set later are not wiped here.
        if (vd::find_zero_age_zones && !vd::krestarc && (!vd::steady_state || vd::first_timestep))
            clear_age_block();
    }
}

void ident_inout_nodes(int n, double q) {
    if (vd::mean_age || !vd::inout_nodes.allocated() || !vd::inout_flow.allocated()) return;
    ++vd::nbinoutn;
    // The list is addressed by unknown: 7 is stored in entry 7, and entries without a record stay
    // 0.
    vd::inout_nodes(n) = n;
    vd::inout_flow(n) = std::abs(q);
    if (vd::nfe > 0 && vd::type3(n) != 0) vd::type3(n) = 0;
}

void ident_age_ic_bc(int species, int n, double q) {
    const int i = (species - 1) * vd::nunk + n;
    if (!vd::find_zero_age_zones && vd::travel_time_cdf) {
        int k = 0;
        bool found = false;
        for (int z = 1; z <= vd::nbc1_zones && !found; ++z) {
            for (int j = 1; j <= vd::nbc1(z); ++j) {
                // node_bc1 holds the nodes of the zones one after another, so k runs on across
                // zones: with 3 nodes in zone 1, zone 2 starts at entry 4. The first match ends
                // the search.
                if (vd::node_bc1(++k) != i) continue;
                if (vd::conc_bc1(z, 1, vd::age_isp) != 0.0) vd::inout_discharge += std::abs(q);
                found = true;
                break;
            }
        }
    }
    if (vd::capture_zone && (vd::nodtyp_t(n) == 1 || vd::type3(n) != 0)) return;
    if ((vd::mean_age || vd::travel_time) && vd::find_zero_age_zones) {
        // The order matters if several modes are set, since the last assignment stays: -1000 for
        // the mean age wins over the other two.
        if (vd::travel_time_pdf) vd::cold(i) = 1.0;
        if (vd::travel_time_cdf) vd::cold(i) = -2000.0;
        if (vd::mean_age) vd::cold(i) = -1000.0;
        ++vd::nbzage;
    }
    // Reads the marker after the assignments above, so a node marked in this call already counts
    // towards the discharge.
    if ((vd::travel_time_cdf || vd::prod_elmts) && vd::cold(i) != 0.0) vd::inout_discharge += std::abs(q);
}

void travel_time_ident() {
    struct Kind {
        const bool& present;
        const rt::Array<double>& flux;
    };
    const Kind kinds[] = {
        {vd::existbc_freedrainage, vd::qbc_freedrainage},
        {vd::existbc_potentialet, vd::qbc_potentialet},
        {vd::existbc_zerodepthgradient, vd::qbc_zerodepthgradient},
        {vd::existbc_criticaldepth, vd::qbc_criticaldepth},
        {vd::existbc_simpledrain, vd::qbc_simpledrain},
        {vd::existbc_tunnel, vd::qbc_tunnel},
        {vd::existbc_simpleriver, vd::qbc_simpleriver},
    };
    for (const Kind& k : kinds) {
        if (!k.present) continue;
        for (int n = 1; n <= vd::nunk; ++n) {
            const double q = k.flux(n);
            // Negative flux is water leaving the model. In a backward run these nodes go to the
            // zero-age bookkeeping, otherwise to the in/out lists.
            if (q >= 0.0) continue;
            if (vd::backward)
                ident_age_ic_bc(vd::age_isp, n, q);
            else
                ident_inout_nodes(n, q);
        }
    }
}

}  // namespace tnw
