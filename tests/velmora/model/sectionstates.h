// Model states of the later general-model-file sections, set up by the section tests and shared
// with the whole-model round trips of the reader test (all in one test program).
#pragma once

namespace tnw::sectionstates {

// Transport sources, initial concentrations and transport conditions of every type.
void transport_sources_and_conditions();
// Every biogeochemistry module switched on.
void biogeochemistry();
// Reactive silica, heat and the atmospheric inputs.
void silica_heat_atmosphere();

}  // namespace tnw::sectionstates
