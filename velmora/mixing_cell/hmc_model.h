// What the mixing cells read of the interpreted flow model: the domains with their nodes,
// connections, fluxes and storages, the step length and time, and the boundary conditions.
#pragma once

#include <string>

namespace tnw::hmc_mod::ifm {

int ndomains();
double dt();
double time();
int nbc();
std::string bcname(int k);  // trimmed
int bctype(int k);
// Local index of the domain of a domain code, 0 when the model has none.
int domain_of_code(int code);
bool is_olf(int d);
std::string tagname(int d);
std::string longname(int d);

int numnodes(int d);
int unknown(int d, int j);
int node(int d, int u);
int numneighbors(int d, int u);
int numneighborsmax(int d);
int neighbor(int d, int u, int j);
double neighborflux(int d, int u, int j);
int numexch(int d, int u);
int numexchmax(int d);
int exchconnection(int d, int u, int j);
double exchflux(int d, int u, int j);
double bcflux(int d, int u, int k);
double storagenew(int d, int u);
double storageold(int d, int u);
double balance(int d, int u);
void updatebalance(int d, double& mn, double& mx, double& sum);

}  // namespace tnw::hmc_mod::ifm
