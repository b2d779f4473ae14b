// The interpreter's routines over the interface model: domains and connectivity, fluxes of the
// element assembly, the fluid balance check, the per-domain extraction and the boundary fluxes.
#pragma once

#include <string_view>

#include "velmora/flow/assembly_element_1d.h"
#include "velmora/flow/assembly_element_2d.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"

namespace tnw::tnw_routines {

using interface_flow_model_mod::model_components;
using tnwdomainmod::tnwdomaintype;

// ---- domains and connectivity ----

// Number of interface domains: the porous medium, the dual continuum when present, and each
// overland, fracture, channel, well and tile domain present with unknowns of its own.
int count_domains();
// Builds the domains, their unknown maps, neighbour rows and exchange rows, and the boundary
// condition record; checks the condition and wall data the extraction relies on.
void get_model_details_tnw(model_components& model);
// A domain present whose nodes share the porous-medium unknowns (a coupling scheme other than 1):
// it has no interface domain; the porous medium takes its elements' flows and storage and its
// conditions.
bool sharespm(int code);
// The interface domain of a domain code; nullptr when the model has none for it.
tnwdomaintype* domainofkind(model_components& model, int code);
void setneighbornodes1d(int iloc, model_components& model);
void setneighbornodes2d(int iloc, model_components& model);
void setneighbornodes3d(int iloc, model_components& model);
// Adds every exchange connection any element can form, serially in element order, so that the
// rows are complete and ordered the same however the extraction's threads run.
void setexchangeconnections(model_components& model);
void set_model_time_tnw(model_components& model);

// ---- fluxes of the element assembly ----

// The element routines the extraction calls (replaceable, so that an element's matrices can be
// fixed by hand).
struct ElementRoutines {
    decltype(&assembly_element_3d) element_3d = &assembly_element_3d;
    decltype(&assembly_element_2d) element_2d = &assembly_element_2d;
    decltype(&assembly_element_1d) element_1d = &assembly_element_1d;
};
inline ElementRoutines element_routines;

void get_flux_3d(int iloc, model_components& model);
void get_flux_2d(int iloc, model_components& model);
void get_flux_1d(int iloc, model_components& model);

// ---- extraction and balance ----

// One line, with its leading blank, on standard output and then on the listing file (a
// list-directed write of text); a progress text goes without a heap allocation.
void say(std::string_view text);

void get_model_fluxes_tnw(model_components& model);
void check_model_fluid_balance_tnw(model_components& model);
namespace check_model_fluid_balance_tnw_detail {
// The three result lines of one domain on standard output, then on the listing file.
void writemodelbalance(double maximum, double minimum, double sum);
}  // namespace check_model_fluid_balance_tnw_detail

// ---- boundary-condition fluxes ----

void get_flux_bc(int iloc, model_components& model);

// Every routine sets the inflow total (sum of its positive node fluxes) and the outflow total (the
// others) and, when a domain is given, records each node flux in its boundary fluxes.
void flowbcspecifiedhead(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcseepage(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcseepagenode(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcflux(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcrain(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcsnowmelt(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcrainsnowmelt(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcirrigationondemand(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfluxnodal(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfluxnodalpressure(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfluxnodaloutlet(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfluxtnw(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcmakeupwater(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbctunnel(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfreedrainage(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcsimpleriver(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcsimpledrain(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcfluidtransfer(int c, int p, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbccriticaldepth(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbczerodepthgradient(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbccriticaldepthchan(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcreservoir(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
void flowbcreservoirspillway(int c, double& qin, double& qout, tnwdomaintype* d = nullptr);
// dcode: kind code of the domain interpreted (1 porous medium, 4 overland flow).
void flowbcpotentialet(int c, int p, int dcode, double& qin, double& qout, tnwdomaintype* d = nullptr);

// Writes q for condition c at unknown u of domain d (add: accumulate) when d is given; an unknown
// outside the domain is not written and the condition is named in one warning.
void recordbcflux(tnwdomaintype* d, int u, int c, double q, bool add);
// Whether the domain of kind code `code` holds the fluxes of condition c: those of its own domain
// code, of a domain on the porous-medium unknowns for the porous medium, and potential
// evapotranspiration for the porous medium and overland flow.
bool conditionof(int c, int code);
// The conditions whose fluxes a domain of kind code `code` can hold (1..nbc).
void bccolumnsofdomain(int code, rt::Array<bool>& used);

}  // namespace tnw::tnw_routines
