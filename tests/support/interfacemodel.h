// A hand-filled interpreted flow model for tests of the analyses that read it: domains with their
// nodes at chosen unknowns, storages, neighbour, exchange and boundary-condition fluxes.
#pragma once

#include <vector>

#include "velmora/flow_interpreter/interface_flow_model_mod.h"

namespace tnw::testing {

// Fills interface_flow_model_mod::model (and sets vr_data::nunk). Add the domains in local order,
// then the flows; fluxes are rates positive into the node where they are recorded.
class InterfaceModel {
  public:
    // A model of nunk unknowns, nbc boundary conditions and one step of length dt ending at time.
    InterfaceModel(int nunk, int nbc, double dt, double time = 0.0);
    // Adds the domain of kind code (1 pm, 2 frac, 3 dual, 4 olf, 5 chan, 6 well, 7 tile) whose
    // node j is unknown unknowns[j-1]; returns its local index. ndomains: the number that will be
    // added, given with the first one.
    int domain(int code, const std::vector<int>& unknowns, int ndomains = 1);
    // The storage of unknown u at the start and at the end of the step.
    InterfaceModel& storage(int u, double sold, double snew);
    // The same storage at both ends for every node of every domain.
    InterfaceModel& storageall(double s);
    // Flux q from v into u over a neighbour connection (recorded -q at v).
    InterfaceModel& neighbor(int u, int v, double q);
    // Flux q from v into u over an exchange connection (recorded -q at v when v is not 0).
    InterfaceModel& exchange(int u, int v, double q);
    // Flux q of boundary condition k into u.
    InterfaceModel& bc(int u, int k, double q);
    // The domain that holds unknown u.
    tnwdomainmod::tnwdomaintype& holding(int u);
};

}  // namespace tnw::testing
