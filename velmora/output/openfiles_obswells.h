// The observation-well files of a run opened at set-up besides the flow and isotherm files: the
// concentration, chemistry and silica-chemistry files of the wells, and the two plain files of
// heads and of concentrations at all wells.
#pragma once

namespace tnw::openfilesmod {

// "o.obs": heads and fluxes at the observation wells (flow part of the opening).
void openobsheadfile();
// Per well the concentration file of every mobile species, then per well the file of every
// chemical species, then per well the silica-chemistry file, each followed by its fracture file.
void openobservationwelltransportfiles();
// "o.obc": concentrations at the observation wells.
void openobsconcfile();
// The concentration columns of mobile species s: the mobile and immobile pair, the colloid pair
// or the plain concentration, then the redox capacity. Shared by wells and interpolated points.
void addconcentrationcolumns(int s);

}  // namespace tnw::openfilesmod
