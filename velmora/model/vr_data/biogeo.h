// Biogeochemistry input: switches of the geochemistry modules, the transport-chemistry iteration,
// the biodegradation reactions, the equilibrium chemistry system and its kinetic reactions. All
// of it is read by read_biogeo_data; arrays that no record fills start at zero. Logical arrays
// hold 0 or 1.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Reactive transport is simulated: the biogeochemistry input is present (model file).
inline bool reactive_transport = false;
// Number of observation points (model file).
inline int nobsw = 0;

// Kinetic biodegradation, equilibrium chemistry and its kinetic reactions are on (biogeo input).
inline bool biogeo_module = false;
inline bool chem_equil_module = false;
inline bool kinetic_module = false;
// NAPL-phase species get an effective solubility (biogeo input).
inline bool napl_interaction = false;
// Concentration factor around the equilibrium chemistry, tolerance and iteration limit of the
// transport-chemistry iteration (biogeo input).
inline double conversion = 0.0;
inline double tolex = 0.0;
inline int maxiter = 0;
// Maximum solubility of each mobile species (biogeo input).
extern rt::Array<double> csatmax;

// Biodegradation: carrying capacity, reaction count, carrying capacity applied (biogeo input).
inline double dmaxkap = 0.0;
inline int nreac = 0;
inline bool calckap = false;
// Bacterial population (mobile species) of each reaction, growth switch, maximum rate (biogeo input).
extern rt::Array<int> bacterium;
extern rt::Array<std::uint8_t> growth;
extern rt::Array<double> vmax;
// Mobile species is a bacterial population (biogeo input).
extern rt::Array<std::uint8_t> bactspec;
// Yield as read, yield derived at the first step, Monod and inhibition constants (reaction, species).
extern rt::Array2<double> yieldinit;
extern rt::Array2<double> yield;
extern rt::Array2<double> dmonod;
extern rt::Array2<double> dinhibit;
// Integrator state position and exchange term of each species (kinetic biodegradation module).
extern rt::Array<int> indexy;
extern rt::Array<double> cexch_dt;
// Stiff integrator: method, iteration switch, tolerance, sub-step and largest sub-step (biogeo input).
inline int meth = 0;
inline int miter = 0;
inline double tol = 0.0;
inline double hdt = 0.0;
inline double hdtmax = 0.0;

// Equilibrium chemistry: components and mass-action equations (biogeo input).
inline int nckomp = 0;
inline int ncequa = 0;
// Chemical species names, 50 characters as read (biogeo input).
extern rt::Array<std::string> cname;
// Output counter of each chemical species' result files (derived-array initialisation).
extern rt::Array<int> ipchem;
// Per-species output integer, kept only, and ionic charge (biogeo input).
extern rt::Array<int> ioutspec_c;
extern rt::Array<int> icharge;
// Species s at node i at (s - 1) * nn + i, nn * (ncspec + 1) values (initial chemistry file).
extern rt::Array<double> chemc;
// Component names, 50 characters as read (biogeo input).
extern rt::Array<std::string> kname;
// Mobile species in components, as read and derived (component, mobile species).
extern rt::Array2<double> compcompinit;
extern rt::Array2<double> compcomp;
// Mobile species in chemical species, as read and derived (mobile species, chemical species).
extern rt::Array2<double> bspeccompinit;
extern rt::Array2<double> bspeccomp;
// Component in chemical species (component, chemical species) and component totals (biogeo input).
extern rt::Array2<double> akomp;
extern rt::Array<double> ckomp;
// log10 equilibrium constant, reaction enthalpy, reference temperature and working constants by
// equation (biogeo input; working copy by the equilibrium chemistry).
extern rt::Array<double> rconst0;
extern rt::Array<double> dh0;
extern rt::Array<double> t0;
extern rt::Array<double> temprconst;
// Chemical species tied to each equation (biogeo input).
extern rt::Array<int> disspec;
// Stoichiometry of the mass-action laws and its working copy (equation, chemical species).
extern rt::Array2<int> areac;
extern rt::Array2<int> tempareac;
// ln activity coefficient of each chemical species (equilibrium chemistry).
extern rt::Array<double> activity;
// Unit of observation point w's file of species s (output-file opening).
extern rt::Array2<int> iobswchem;
// Groundwater temperature, Newton iteration limit, residual and step tolerances (biogeo input).
inline double gwtemp = 0.0;
inline int maxits = 0;
inline double tolf = 0.0;
inline double tolx = 0.0;

// Kinetic reactions of the equilibrium chemistry and rate terms per reaction (biogeo input).
inline int nkspec = 0;
inline int maxkreac = 0;
// Mobile species of cxalt, changed chemical species, stopping species (0 none) by reaction.
extern rt::Array<int> kkomp;
extern rt::Array<int> kinetspec;
extern rt::Array<int> idepend;
// Rate constants as read and derived (reaction, term).
extern rt::Array2<double> rckin0;
extern rt::Array2<double> rckin;
// Activity exponent of species s in term k of reaction i, reack(i, s, k) (biogeo input).
extern rt::Array3<double> reack;
// Concentration of each reaction's species at the start of the step (equilibrium chemistry).
extern rt::Array<double> cxalt;
// Coefficient of component m in kinetic reaction i, stoech(i, m); max(nkspec, nspeciesmob) rows.
extern rt::Array2<double> stoech;

// Geochemistry working state: the chemistry time step (set by the transport-chemistry
// iteration), the activity switch, ln 10 and ln(1e-60) - 1 (set by the equilibrium chemistry),
// the size of the kinetic reaction system and the integrator's last status (kinetic module).
inline double dt = 0.0;
inline bool activ = false;
inline double dln10 = 2.302585092994046;
inline double dln1em60m1 = -139.15510557964274;
inline int ngl = 0;
inline int ier = 0;

}  // namespace tnw::vr_data
