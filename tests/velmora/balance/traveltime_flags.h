// Switches the travel-time and age bookkeeping off and drops its node lists, for the fixtures of
// this folder that set it up and for those whose boundary balance would otherwise book ages with
// another model's arrays.
#pragma once

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

inline void notraveltime() {
    namespace vd = vr_data;
    vd::travel_time = vd::mean_age = vd::travel_time_pdf = vd::travel_time_cdf = false;
    vd::find_zero_age_zones = vd::capture_zone = vd::prod_elmts = vd::backward = false;
    vd::age_init = false;
    // The boundary balance records outflow nodes whenever these lists exist.
    vd::inout_nodes.deallocate();
    vd::inout_flow.deallocate();
}

}  // namespace tnw::testing
