// The ion-interaction brine density model: the ion tables read from "parameters", the density of
// a water carrying eight major ions and the echo of the tables.
#pragma once

namespace tnw {

namespace vopo_data {
// Cation and anion counts, names, signed charges and molar masses (g/mol) of the ions, cations
// first (lectdat).
inline int ncat = 0;
inline int nan = 0;
inline char unom[14][5] = {};
inline int ncharg[14] = {};
inline float dmasmo[14] = {};
// Standard molar volume of the salt and the volumetric interaction parameters of each pair
// (cation, anion), 0-based (lectdat).
inline float vzero[7][7] = {};
inline float beta0[7][7] = {};
inline float beta1[7][7] = {};
inline float beta2[7][7] = {};
inline float cv[7][7] = {};
}  // namespace vopo_data

// Density d (g/cm3) of a brine holding Na, K, Ca, Mg, Cl, SO4, HCO3, CO3 in the unit conc_unit;
// echo 1 lists the tables first. Reads "parameters" on every call.
void vopo(double na, double k, double ca, double mg, double cl, double so4, double hco3, double co3, int echo,
          double& d);
// Reads "parameters" into vopo_data; a missing file, an unreadable record or counts other than 4
// cations and 4 anions stop the run.
void lectdat();
// Echoes the ion and pair tables to the listing file.
void control();

}  // namespace tnw
