// One interface domain: building, boundary-flux columns, atomic updates and the nodal balance.
#include "velmora/flow_interpreter/tnwdomainmod.h"

#include <limits>

#include "rt/atomic.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::tnwdomainmod {

namespace {
std::string trimmed(std::string_view s) {
    auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
}  // namespace

void tnwdomaintype::init(std::string_view nm, std::string_view tg, int code, int localindex, int n, int nunk,
                         int exchcapacity, int nbc) {
    destroy();
    name = trimmed(nm);
    tag = trimmed(tg);
    domainid = code;
    domainidloc = localindex;
    numnodes = n;
    exchconnections.init(n, exchcapacity);
    neighbors.init(n, 0);
    int nn = std::max(n, 0), nb = std::max(nbc, 0);
    int st = nodeunknown.allocate(nn);
    if (st == 0) st = unknownnode.allocate(std::max(nunk, 0));
    if (st == 0) st = bcflux.allocate(nn, nb);
    if (st == 0) st = bccolumn.allocate(nb);
    if (st == 0) st = storageold.allocate(nn);
    if (st == 0) st = storagenew.allocate(nn);
    if (st == 0) st = storagechange.allocate(nn);
    if (st == 0) st = balance.allocate(nn);
    check_alloc(st, name + " domain arrays");
    for (int k = 1; k <= nb; ++k) bccolumn(k) = k;
}

void tnwdomaintype::destroy() {
    name.clear();
    tag.clear();
    domainid = 0;
    domainidloc = 0;
    numnodes = 0;
    exchconnections.destroy();
    neighbors.destroy();
    nodeunknown.deallocate();
    unknownnode.deallocate();
    bcflux.deallocate();
    bccolumn.deallocate();
    storageold.deallocate();
    storagenew.deallocate();
    storagechange.deallocate();
    balance.deallocate();
}

void tnwdomaintype::clearstorage() {
    storagenew.fill(0.0);
    storageold.fill(0.0);
    storagechange.fill(0.0);
}

int tnwdomaintype::column(int k) const {
    int c = bccolumn(k);
    if (c == 0)
        fatalerror("Boundary condition " + std::to_string(k) + " has no flux column in the " + name + " domain.");
    return c;
}

void tnwdomaintype::updatebcflux(int u, int k, double q) { rt::atomic_add(bcflux(unknownnode(u), column(k)), q); }

void tnwdomaintype::updatestorage(int u, double s, double r, double dt) {
    int i = unknownnode(u);
    rt::atomic_add(storageold(i), s);
    rt::atomic_add(storagenew(i), dt * r + s);
    rt::atomic_add(storagechange(i), r);
}

void tnwdomaintype::updatebalance(double& minimum, double& maximum, double& sum) {
    minimum = std::numeric_limits<double>::max();
    maximum = -std::numeric_limits<double>::max();
    sum = 0.0;
    std::int64_t ncol = bcflux.size(2);
    for (int i = 1; i <= numnodes; ++i) {
        double bc = 0.0;
        for (std::int64_t c = 1; c <= ncol; ++c) bc += bcflux(i, c);
        double b = ((neighbors.rowsum(i) + bc) + exchconnections.rowsum(i)) - storagechange(i);
        balance(i) = b;
        minimum = std::min(minimum, b);
        maximum = std::max(maximum, b);
        sum += b;
    }
}

void tnwdomaintype::usebccolumns(const rt::Array<bool>& used) {
    int nb = static_cast<int>(bccolumn.size());
    int ncol = 0;
    for (int k = 1; k <= nb; ++k) bccolumn(k) = used(k) ? ++ncol : 0;
    check_alloc(bcflux.allocate(std::max(numnodes, 0), ncol), name + " domain arrays");
}

}  // namespace tnw::tnwdomainmod
