// What the mixing cells read of the interpreted flow model: the domains with their nodes,
// connections, fluxes and storages, the step length and time, and the boundary conditions.
#pragma once

#include <string>

#include "rt/text.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"

namespace tnw::hmc_mod::ifm {

inline const tnwdomainmod::tnwdomaintype& dom(int d) {
    return interface_flow_model_mod::model.domains(d);
}
inline tnwdomainmod::tnwdomaintype& dom_rw(int d) {
    return interface_flow_model_mod::model.domains(d);
}

inline int ndomains() {
    return interface_flow_model_mod::model.numdomains;
}
inline double dt() {
    return interface_flow_model_mod::model.dt;
}
inline double time() {
    return interface_flow_model_mod::model.time;
}
inline int nbc() {
    return interface_flow_model_mod::model.bc.nbc;
}
inline std::string bcname(int k) {
    return rt::rtrim(interface_flow_model_mod::model.bc.bcname(k));
}
inline const std::string& bcname_padded(int k) {
    return interface_flow_model_mod::model.bc.bcname(k);
}
inline int bctype(int k) {
    return interface_flow_model_mod::model.bc.bctype(k);
}
// Local index of the domain of a domain code, 0 when the model has none.
inline int domain_of_code(int code) {
    return interface_flow_model_mod::model.domainmap(code);
}
inline bool is_olf(int d) {
    return interface_flow_model_mod::model.domainis(d, interface_flow_model_mod::kind_olf);
}
inline std::string tagname(int d) {
    return rt::rtrim(interface_flow_model_mod::model.domaintagname(d));
}
inline std::string longname(int d) {
    return rt::rtrim(interface_flow_model_mod::model.domainname(d));
}

inline int numnodes(int d) {
    return dom(d).getnumnodes();
}
inline int unknown(int d, int j) {
    return dom(d).getunknown(j);
}
inline int node(int d, int u) {
    return dom(d).getnode(u);
}
inline int numneighbors(int d, int u) {
    return dom(d).getnumneighbors(u);
}
inline int numneighborsmax(int d) {
    return dom(d).getnumneighborsmax();
}
inline int neighbor(int d, int u, int j) {
    return dom(d).getneighbor(u, j);
}
inline double neighborflux(int d, int u, int j) {
    return dom(d).getneighborflux(u, j);
}
inline int numexch(int d, int u) {
    return dom(d).getnumexchconnections(u);
}
inline int numexchmax(int d) {
    return dom(d).getnumexchconnectionsmax();
}
inline int exchconnection(int d, int u, int j) {
    return dom(d).getexchconnection(u, j);
}
inline double exchflux(int d, int u, int j) {
    return dom(d).getexchflux(u, j);
}
inline double bcflux(int d, int u, int k) {
    return dom(d).getbcflux(u, k);
}
// The conditions acting at cell u, ascending (every other condition has flux 0 there); current
// after indexbcs.
inline int numbcs(int d, int u) {
    return dom(d).getnumbcs(u);
}
inline int bcat(int d, int u, int j) {
    return dom(d).getbc(u, j);
}
inline void indexbcs(int d) {
    dom_rw(d).indexbcs();
}
inline double storagenew(int d, int u) {
    return dom(d).getstoragenew(u);
}
inline double storageold(int d, int u) {
    return dom(d).getstorageold(u);
}
inline double balance(int d, int u) {
    return dom(d).getbalance(u);
}
inline void updatebalance(int d, double& mn, double& mx, double& sum) {
    dom_rw(d).updatebalance(mn, mx, sum);
}

}  // namespace tnw::hmc_mod::ifm
