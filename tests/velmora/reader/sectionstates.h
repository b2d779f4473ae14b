// Model states of the later general-model-file sections, set up by the section tests and shared
// with the whole-model round trips of the reader test (all in one test program).
#pragma once

namespace tnw::sectionstates {

// Transport sources, initial concentrations and transport conditions of every type.
void transport_sources_and_conditions();
// Every biogeochemistry module switched on.
void biogeochemistry();
// Ages of every unknown (two of them fixed), three sub-step levels and every kind of water-age
// output; the mesh needs at least 12 nodes and unknowns.
void water_age();
// Reactive silica, heat and the atmospheric inputs.
void silica_heat_atmosphere();
// Four evapotranspiration zones, one per root-growth layout (a root-depth table, logistic growth,
// a fixed depth, growth without records), with tables, distributions and time-varying rasters.
void evapotranspiration_zones();
// Expectations on the root-growth records of those zones as read back.
void check_evapotranspiration_zones();

}  // namespace tnw::sectionstates
