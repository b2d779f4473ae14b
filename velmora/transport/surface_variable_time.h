// Active time panel of each of the thirteen atmospheric inputs of the surface energy balance at the
// current simulation time.
#pragma once

namespace tnw {

// For each input with at least one panel, the first panel i with ton(i) <= sim_time <= toff(i)
// (both ends included), or 0 when none holds the time; an input without panels keeps the value
// its result had. Order: t_a, rho_a, p_a, c_a, hum_a, v_wind, lat_vap, suct, jsn, drag, netlong,
// cloud, relhum.
void surface_variable_time(int& i_t_a, int& i_rho_a, int& i_p_a, int& i_c_a, int& i_hum_a, int& i_v_wind,
                           int& i_lat_vap, int& i_suct, int& i_jsn, int& i_drag, int& i_netlong, int& i_cloud,
                           int& i_relhum);

}  // namespace tnw
