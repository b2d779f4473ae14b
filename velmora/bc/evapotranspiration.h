// The evapotranspiration model: the per-zone coefficients that vary in time, the spread of roots
// and soil evaporation over the element columns below the land surface, the limiting functions and
// the per-node split of a potential rate into surface-water evaporation, transpiration and soil
// evaporation. The per-node routines work only on the caller's arrays and allocate nothing.
#pragma once

#include "rt/array.h"
#include "velmora/flow/element_local.h"

namespace tnw {

// Leaf-area index of each of the n zones at vr_data::sim_time into out(zone).
void compute_lai_et_time(int n, rt::Array<double>& out);
// The two crop coefficients of each of the n zones at vr_data::sim_time into out(zone).
void compute_mcc_et_time(int n, rt::Array<double>& out);
void compute_bcc_et_time(int n, rt::Array<double>& out);
// Root depth of every zone at the current time, then the root shares of the elements.
void compute_rootdepth_et_time();

// Root (evaporation) share of every element in the columns below the land-surface elements.
void global_eval_rdf_et_el();
void global_eval_edf_et_el();
// Area under the zone's root distribution between depths d1 and d2 for root depth l.
void areaunderrdf(int zone, double d1, double d2, double l, double& out);

// Leaf-area factor of transpiration.
double f1_et(double c1, double c2, double lai);
// Moisture factor of transpiration at water content th.
double f2_et(double thwp, double thfc, double tho, double than, double c3, double th);
// Moisture factor of soil evaporation at water content th.
double alphaistar_et(double the1, double the2, double th);
// Leaf-area index of 3-D element e.
double getlaivalue(int e);
// Linear interpolation at x in the table (xs(k), ys(k)), k = 1..n, held beyond its ends.
double fnterpol8_et(const rt::Array<double>& xs, const rt::Array<double>& ys, int n, double x);
// Daily reference evapotranspiration (mm/day) of the grass reference surface, soil heat flux 0,
// from the air temperature extremes (degrees C), relative humidity extremes (%), incoming solar
// radiation rs (MJ m-2 day-1), wind speed u2 at 2 m (m/s), elevation z (m), day of the year j and
// latitude (degrees).
void penman_monteith(double tmax, double tmin, double rhmax, double rhmin, double rs, double u2, double z,
                     int j, double latitude, double& et0);

// Surface-water evaporation at the face-node positions nnf + 1 .. 2 nnf of the top face of element
// e (overland element eolf); krel receives the relative overland conductance at each position.
void compute_evaporation_olf(int e, int eolf, int nnf, const Vec8& aw, const Vec8& depth, const Vec8& depth_p,
                             double pet, Vec8& avail, Vec8& es, Vec8& es_p, double lai, double mcc,
                             double bcc, Vec8& krel);
// Transpiration at the top-face positions nln/2 + 1 .. nln taken from layer element el.
void compute_transpiration(int el, int nln, const Vec8& aw, float porosity, const Vec8& sw, const Vec8& sw_p,
                           double pet, Vec8& t, Vec8& t_p, Vec8& avail, double lai, double mcc, double bcc);
// Soil evaporation at the top-face positions taken from layer element el; ttot is the
// transpiration (a volume rate) already taken from the face, used only with pe_use_trans.
void compute_evaporation(int el, int nln, const Vec8& aw, float porosity, const Vec8& sw, const Vec8& sw_p,
                         double pet, Vec8& e, Vec8& e_p, Vec8& avail, double lai, double ttot, double mcc,
                         double bcc, const Vec8& krel);

}  // namespace tnw
