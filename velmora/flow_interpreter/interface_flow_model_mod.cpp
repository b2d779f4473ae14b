// The interpreted flow model and its boundary-condition record.
#include "velmora/flow_interpreter/interface_flow_model_mod.h"

#include <algorithm>

#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::interface_flow_model_mod {

void tnwbctype::initbc(int n, const rt::Array<std::string>& names, const rt::Array<int>& types,
                       const rt::Array<int>& domains) {
    nbc = n;
    int m = std::max(n, 0);
    int st = bcname.allocate(m);
    if (st == 0) st = bctype.allocate(m);
    if (st == 0) st = bcdomain.allocate(m);
    check_alloc(st, "flow model boundary condition arrays");
    for (int k = 1; k <= nbc; ++k) {
        bcname(k) = rt::padded(names(k), 40);
        bctype(k) = types(k);
        bcdomain(k) = domains(k);
    }
}

void model_components::initmodel(int n) {
    numdomains = n;
    check_alloc(domains.allocate(std::max(n, 0)), "flow model components arrays");
}

int model_components::getnumnodesmax() const {
    int m = 0;
    for (int i = 1; i <= numdomains; ++i) m = std::max(m, domains(i).getnumnodes());
    return m;
}

void model_components::shrinktofit() {
    for (int i = 1; i <= numdomains; ++i) domains(i).shrinktofit();
}

}  // namespace tnw::interface_flow_model_mod
