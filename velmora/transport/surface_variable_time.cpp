// Active time panels of the atmospheric inputs.
#include "velmora/transport/surface_variable_time.h"

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

// The index comes back through a reference instead of a return value, so the early exit can leave
// the caller's number as it was.
void panel(int n, const rt::Array<double>& ton, const rt::Array<double>& toff, int& result) {
    // Leaving here also keeps the time arrays of an input without panels from being touched.
    if (n <= 0) return;
    // The views cover the first n entries with no size check here, so both arrays must hold at
    // least n. With panels 0..10 and 10..20, time 10 gives 1, the first match.
    result =
        utilsmod::gettimepanelrightinclusive(n, {ton.data(), static_cast<std::size_t>(n)},
                                             {toff.data(), static_cast<std::size_t>(n)}, vr_data::sim_time);
}

}  // namespace

// All results are plain int references, so swapped arguments would still compile.
void surface_variable_time(int& i_t_a, int& i_rho_a, int& i_p_a, int& i_c_a, int& i_hum_a, int& i_v_wind,
                           int& i_lat_vap, int& i_suct, int& i_jsn, int& i_drag, int& i_netlong, int& i_cloud,
                           int& i_relhum) {
    using namespace vr_data;
    panel(ntime_t_a, ton_t_a, toff_t_a, i_t_a);
    panel(ntime_rho_a, ton_rho_a, toff_rho_a, i_rho_a);
    panel(ntime_p_a, ton_p_a, toff_p_a, i_p_a);
    panel(ntime_c_a, ton_c_a, toff_c_a, i_c_a);
    panel(ntime_hum_a, ton_hum_a, toff_hum_a, i_hum_a);
    panel(ntime_v_wind, ton_v_wind, toff_v_wind, i_v_wind);
    panel(ntime_lat_vap, ton_lat_vap, toff_lat_vap, i_lat_vap);
    panel(ntime_suct, ton_suct, toff_suct, i_suct);
    panel(ntime_jsn, ton_jsn, toff_jsn, i_jsn);
    panel(ntime_drag, ton_drag, toff_drag, i_drag);
    panel(ntime_netlong, ton_netlong, toff_netlong, i_netlong);
    panel(ntime_cloud, ton_cloud, toff_cloud, i_cloud);
    panel(ntime_relhum, ton_relhum, toff_relhum, i_relhum);
}

}  // namespace tnw
