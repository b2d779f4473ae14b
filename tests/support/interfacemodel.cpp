// A hand-filled interpreted flow model for tests of the analyses that read it.
#include "support/interfacemodel.h"

#include <stdexcept>
#include <string>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace {
namespace ifm = interface_flow_model_mod;

struct Kind {
    const char* name;
    const char* tag;
};
// Indexed by the kind code minus 1, so code 4 gives "overland flow" with tag "olf"; the order here
// must match the codes passed to domain.
constexpr Kind kinds[] = {{"porous medium", "pm"},  {"fracture", "frac"}, {"dual continuum", "dual"},
                          {"overland flow", "olf"}, {"channel", "chan"},  {"well", "well"},
                          {"tile", "tile"}};
// Domains added since the last InterfaceModel was constructed; shared by all instances, as is the
// model they fill.
int added = 0;
}  // namespace

// Replaces the global model, so nothing of an earlier one survives. The conditions are named bc1,
// bc2 and so on, all with type 0 and domain 1.
InterfaceModel::InterfaceModel(int nunk, int nbc, double dt, double time) {
    vr_data::nunk = nunk;
    ifm::model = ifm::model_components();
    rt::Array<std::string> names(nbc);
    rt::Array<int> types(nbc), domains(nbc);
    for (int k = 1; k <= nbc; ++k) names(k) = "bc" + std::to_string(k);
    types.fill(0);
    domains.fill(1);
    ifm::model.bc.initbc(nbc, names, types, domains);
    ifm::model.settimecomponents(dt, time);
    added = 0;
}

int InterfaceModel::domain(int code, const std::vector<int>& unknowns, int ndomains) {
    // The domain array is sized once, before the first domain goes in, so ndomains of later calls
    // is ignored.
    if (added == 0) ifm::model.initmodel(ndomains);
    const int i = ++added;
    auto& d = ifm::model.domains(i);
    const int n = static_cast<int>(unknowns.size());
    d.init(kinds[code - 1].name, kinds[code - 1].tag, code, i, n, vr_data::nunk, 2, ifm::model.bc.nbc);
    for (int j = 1; j <= n; ++j) d.setunknown(j, unknowns[static_cast<std::size_t>(j - 1)]);
    ifm::model.setdomainmapping(i, code);
    return i;
}

// Searches the domains in local order and returns the first that has a node for u. An unknown in
// no domain throws, so a mistyped number stops the test.
tnwdomainmod::tnwdomaintype& InterfaceModel::holding(int u) {
    for (int i = 1; i <= ifm::model.numdomains; ++i)
        if (ifm::model.domains(i).getnode(u) != 0) return ifm::model.domains(i);
    throw std::logic_error("unknown " + std::to_string(u) + " is in no domain");
}

InterfaceModel& InterfaceModel::storage(int u, double sold, double snew) {
    auto& d = holding(u);
    d.storageold(d.getnode(u)) = sold;
    d.storagenew(d.getnode(u)) = snew;
    return *this;
}

InterfaceModel& InterfaceModel::storageall(double s) {
    for (int i = 1; i <= ifm::model.numdomains; ++i) {
        ifm::model.domains(i).storageold.fill(s);
        ifm::model.domains(i).storagenew.fill(s);
    }
    return *this;
}

InterfaceModel& InterfaceModel::neighbor(int u, int v, double q) {
    holding(u).updateneighborflux(u, v, q);
    holding(v).updateneighborflux(v, u, -q);
    return *this;
}

InterfaceModel& InterfaceModel::exchange(int u, int v, double q) {
    holding(u).updateexchflux(u, v, q);
    // With v equal to 0 there is no partner node, and the flux stands at u alone.
    if (v != 0) holding(v).updateexchflux(v, u, -q);
    return *this;
}

InterfaceModel& InterfaceModel::bc(int u, int k, double q) {
    holding(u).setbcflux(u, k, q);
    return *this;
}

}  // namespace tnw::testing
