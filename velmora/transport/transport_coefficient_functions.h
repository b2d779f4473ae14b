// Element-level coefficients of species transport in a 3-D element: sorption, decay, immobile
// zone, thermal properties, zoned sources and the colloid solid mass, with the set-up checks of
// the transport properties they read.
#pragma once

namespace tnw {

// Distribution coefficient of species isp at property index k (zone, or element with kd_rand)
// and concentration c: the Langmuir slope or Freundlich value in the pass that has the isotherm,
// else the linear dkd. Written into kd.
void getdistributioncoefficient(int isp, int k, double c, double& kd);
// Sorbed concentration (mass per unit mass of solid) of species isp at property index k and
// concentration c: the value S(c), S(0) = 0, of the isotherm whose slope dS/dc
// getdistributioncoefficient gives in the same pass. Langmuir capacity a c / (1 + a c), Freundlich
// the integral of its slope, linear dkd c; below c = 0 (an undershoot) the isotherm goes on with
// its slope at 0. Written into sorbed.
void getsorbedconcentration(int isp, int k, double c, double& sorbed);
// Secant of the isotherm of species isp at property index k, S(c) / c: the sorbed concentration
// per unit of dissolved concentration at c, which turns the dissolved phase into the mass the
// isotherm holds beside it; its limit, the slope at 0, where c <= 0. Under a linear isotherm dkd,
// as getdistributioncoefficient gives it. Written into ks.
void getsorptionsecant(int isp, int k, double c, double& ks);
// The sorption of species isp follows a nonlinear isotherm in the pass being assembled.
bool nonlinearsorption(int isp);
// Decay constant of species isp at property index k, saturation s and temperature t (deg C):
// the saturation law, the temperature law, both multiplied, or the first-order clambda.
void getdecaycoefficient(int isp, int k, double s, double t, double& lambda);
// Saturation law of decay (0 when inactive or outside the 3-D passes).
void decaywithsaturation(int isp, int k, double s, double& ks);
// Temperature law of decay (0 when inactive or outside the 3-D passes).
void decaywithtemperature(int isp, int k, double t, double& kt);
// Immobile-zone porosity and mass-transfer coefficient of element e; 0 unless domain is 1.
double getimmobileporosity(int domain, int e);
double getmasstransfercoeff(int domain, int e);
// Fluid conductivity, fluid heat capacity and solid conductivity of a zone, time-weighted between
// the mean old and new temperatures where they depend on temperature; w_old = 1 - twc.
void compute_thermal_prop(int zone, double w_old, double t_old, double t_new, double& kl, double& cl,
                          double& ks);
// Zero-order source of species isp in a zone: strength and partition coefficient of the first
// active panel (0 and -1 without one), or the exponential heat source of the temperature species.
void compute_gterm(int isp, int zone, double& strength, double& partition);
// The exponential heat source at the current time, stored in heat_source for the output; called
// once per step, serially (compute_gterm forms the same value without storing it).
void update_heat_source();
// First-order source of species isp in a zone: term = rate * target concentration, and the rate,
// of the first active panel (both 0 without one).
void compute_g1term(int isp, int zone, double& term, double& rate);
// Adds the solid-phase colloid mass of an element (n nodes[0..n-1], zone, volume share per node)
// to the species' sum of the current pass; the initial sum from the old values when initial is set.
// The additions go through thread_sums::add (per-thread partials inside a threaded pass).
void getelemcolloidsolid(int isp, int n, const int* nodes, int zone, double share, bool initial);

// Stops the run with one input error listing, with item, zone and value, every dispersivity,
// diffusion coefficient, bulk density or thermal conductivity that is negative or not a number.
void check_transport_properties();
// The transport input checks of a run with transport, in one pass after the model is read: the
// properties above and the Kd-scaling tables.
void check_transport_input();

}  // namespace tnw
