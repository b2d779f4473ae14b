// The interpreted flow model: its interface domains in local order, the map from domain kind code
// to local index, the interpreted step and the identity of every boundary condition.
#pragma once

#include <string>

#include "rt/array.h"
#include "velmora/flow_interpreter/tnwdomainmod.h"

namespace tnw::interface_flow_model_mod {

// Domain kind codes; the local order of the domains present is pm, dual, olf, frac, chan, well, tile.
inline constexpr int kind_pm = 1, kind_frac = 2, kind_dual = 3, kind_olf = 4, kind_chan = 5, kind_well = 6,
                     kind_tile = 7;

// Boundary condition k is column k of every domain's boundary fluxes.
class tnwbctype {
  public:
    int nbc = 0;
    rt::Array<std::string> bcname;  // 40 characters each
    rt::Array<int> bctype;
    rt::Array<int> bcdomain;

    void initbc(int n, const rt::Array<std::string>& names, const rt::Array<int>& types,
                const rt::Array<int>& domains);
};

class model_components {
  public:
    int numdomains = 0;
    rt::Array<int> domainmap = rt::Array<int>(7);  // by kind code 1..7, 0 = absent
    double dt = 0.0;
    double time = 0.0;
    tnwbctype bc;
    rt::Array<tnwdomainmod::tnwdomaintype> domains;

    void initmodel(int n);
    int getnumnodesmax() const;
    void settimecomponents(double step, double simtime) {
        dt = step;
        time = simtime;
    }
    void setdomainmapping(int i, int code) { domainmap(code) = i; }
    bool domainis(int i, int code) const { return domains(i).getdomainid() == code; }
    std::string domaintagname(int i) const { return domains(i).getdomaintag(); }
    std::string domainname(int i) const { return domains(i).getdomainname(); }
    int loctnwdomainmap(int i) const { return domains(i).getdomainid(); }
    void shrinktofit();
};

// The one interpreted model of the run.
inline model_components model;

}  // namespace tnw::interface_flow_model_mod
