// Water-age mixing update of one interpreted step: mixing ratios and power-of-two sub-step counts,
// the order of advance, and the sweep that mixes inflow ages into every active unknown.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/format.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow/unknown_classification.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/reader/subreaders_records.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw::trackwateragemod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

// Per level, the unknowns assigned to it this step; sized once to the level table.
rt::Array<int> levelcount;
// The flows of every active unknown this step, gathered once by the ratio pass and read by every
// sub-step: entries flowfirst(u) .. flowfirst(u) + flowcount(u) - 1 of flows, each the partner
// unknown (0 for a boundary condition) and the flux, positive into u.
struct Flow {
    int partner;
    double rate;
};
rt::Array<int> flowfirst;
rt::Array<int> flowcount;
std::vector<Flow> flows;
// The storages of every active unknown at the start and end of the step, as the ratio pass read
// them.
rt::Array<double> storold;
rt::Array<double> stornew;

// Records which domain holds every unknown; each unknown must be a node of exactly one domain.
void mapunknowns() {
    subreaders::AllocGroup g;
    g(udomain, vd::nunk);
    check_alloc(g.status, "Water age tracking domain map array");
    udomain.fill(0);
    const int nd = ifm::model.numdomains;
    for (int d = 1; d <= nd; ++d) {
        const auto& D = ifm::model.domains(d);
        for (int j = 1; j <= D.getnumnodes(); ++j) {
            const int u = D.getunknown(j);
            if (u < 1 || u > vd::nunk)
                input_error("Water age: node " + std::to_string(j) + " of the " + D.getdomainname() +
                            " domain has unknown " + std::to_string(u) + ", outside 1.." +
                            std::to_string(vd::nunk) + ".");
            if (udomain(u) != 0)
                input_error("Water age: unknown " + std::to_string(u) + " is a node of the " +
                            ifm::model.domains(udomain(u)).getdomainname() + " and of the " +
                            D.getdomainname() + " domain; each unknown must be a node of one domain.");
            udomain(u) = d;
        }
    }
    for (int u = 1; u <= vd::nunk; ++u)
        if (udomain(u) == 0)
            input_error("Water age: unknown " + std::to_string(u) +
                        " is a node of no interface domain; each unknown must be a node of one domain.");
}

// Gathers the flows of active unknown u of domain d from the interface, in the order in which the
// flux volumes add them: its conditions, its neighbours, its exchange partners (partner 0 left
// out), zero fluxes left out since they add nothing.
void gatherflows(int d, int u) {
    const auto& D = ifm::model.domains(d);
    flowfirst(u) = static_cast<int>(flows.size()) + 1;
    auto add = [](int n, double q) {
        if (q == 0.0) return;
        flows.push_back({n, q});
    };
    // The conditions acting at u, ascending; the others have flux 0 there.
    const int nbc = D.getnumbcs(u);
    for (int j = 1; j <= nbc; ++j) add(0, D.getbcflux(u, D.getbc(u, j)));
    const int nnb = D.getnumneighbors(u);
    for (int j = 1; j <= nnb; ++j) {
        const int n = D.getneighbor(u, j);
        if (n != 0) add(n, D.getneighborflux(u, j));
    }
    const int nex = D.getnumexchconnections(u);
    for (int j = 1; j <= nex; ++j) {
        const int n = D.getexchconnection(u, j);
        if (n != 0) add(n, D.getexchflux(u, j));
    }
    flowcount(u) = static_cast<int>(flows.size()) + 1 - flowfirst(u);
}

std::string levelline(int count, int nodes) {
    return rt::fmt("(a,i7,a)", " Subtime steps: ", count, ", nodes: ") + std::to_string(nodes);
}

}  // namespace

void fluxvolume(int /*d: the flows were gathered from it*/, int u, double dt, double& vin, double& vout,
                double* agevolin) {
    vin = 0.0;
    vout = 0.0;
    if (agevolin) *agevolin = 0.0;
    const std::size_t first = static_cast<std::size_t>(flowfirst(u) - 1);
    const std::size_t last = first + static_cast<std::size_t>(flowcount(u));
    for (std::size_t p = first; p < last; ++p) {
        const double q = flows[p].rate;
        if (q > 0.0) {
            vin += q * dt;
            // Boundary inflow (partner 0) has age zero: it adds volume and no age.
            if (agevolin && flows[p].partner != 0) *agevolin += interpage(u, flows[p].partner) * q * dt;
        } else {
            vout -= q * dt;
        }
    }
}

double mixingratio(double vin, double vout, double sold, double snew) {
    if (snew > 0.0 && sold > 0.0) return std::max(vout / sold, vin / snew);
    if (snew > 0.0) return vin / snew;
    if (sold > 0.0) return vout / sold;
    return 1.0;
}

int getsubtimelevel(double x) {
    const int m = nsubtlevels.size();
    for (int k = 1; k <= m; ++k)
        if (static_cast<double>(nsubtlevels(k)) >= x) return k;
    return m;
}

double interpage(int u, int n) {
    // Start of u's sub-step under way, from the start of n's latest sub-step, in units of n's
    // sub-step over nsubt(u). Counts reach 2^30, so the products are formed in 64 bits.
    const std::int64_t f = static_cast<std::int64_t>(isubt(u) - 1) * nsubt(n) -
                           static_cast<std::int64_t>(isubt(n) - 1) * nsubt(u);
    if (linearinterp) return ageold(n) + (static_cast<double>(f) / nsubt(u)) * (agenew(n) - ageold(n));
    return f == nsubt(u) ? agenew(n) : ageold(n);
}

void bucketorder(rt::Array<int>& count) {
    const int m = count.size();
    int p = 1;
    for (int k = m; k >= 1; --k) {
        const int c = count(k);
        count(k) = p;
        p += c;
    }
    int last = p;
    for (int u = 1; u <= vd::nunk; ++u) {
        if (active(u)) {
            unkidx(count(nsubt(u))) = u;
            ++count(nsubt(u));
        } else {
            unkidx(--last) = u;
        }
    }
}

void setsubtimeandratio(int& nsubtused, int& numactive) {
    if (!udomain.allocated()) mapunknowns();
    if (flowfirst.size() != vd::nunk) {
        subreaders::AllocGroup g;
        g(flowfirst, vd::nunk)(flowcount, vd::nunk)(storold, vd::nunk)(stornew, vd::nunk);
        check_alloc(g.status, "Water age tracking flow list arrays");
        flowfirst.fill(1);
        flowcount.fill(0);
    }
    const int m = nsubtlevels.size();
    if (levelcount.size() != m) {
        subreaders::AllocGroup g;
        g(levelcount, m);
        check_alloc(g.status, "Water age tracking level count array");
    }
    isubt.fill(0);
    levelcount.fill(0);
    for (int d = 1; d <= ifm::model.numdomains; ++d) ifm::model.domains(d).indexbcs();
    flows.clear();
    nsubtused = 1;
    numactive = 0;
    double maxratio = 0.0;
    int maxunk = 0;
    int exceeded = 0;
    const double dt = ifm::model.dt;
    const int nd = ifm::model.numdomains;
    for (int d = 1; d <= nd; ++d) {
        const auto& D = ifm::model.domains(d);
        const int nnodes = D.getnumnodes();
        for (int j = 1; j <= nnodes; ++j) {
            const int u = D.getunknown(j);
            if (!active(u)) {
                mratio(u) = 0.0;
                nsubt(u) = 1;
                ++levelcount(1);
                continue;
            }
            ++numactive;
            double vin = 0.0, vout = 0.0;
            gatherflows(d, u);
            fluxvolume(d, u, dt, vin, vout, nullptr);
            storold(u) = D.getstorageold(u);
            stornew(u) = D.getstoragenew(u);
            const double ratio = mixingratio(vin, vout, storold(u), stornew(u));
            if (ratio > maxratiothresh) ++exceeded;
            if (ratio > maxratio) {
                maxratio = ratio;
                maxunk = u;
            }
            mratio(u) = ratio;
            const int k = getsubtimelevel(ratiocoeff * ratio);
            nsubt(u) = k;
            ++levelcount(k);
            nsubtused = std::max(nsubtused, nsubtlevels(k));
        }
    }

    echo(" Active nodes: " + std::to_string(numactive) + "/" + std::to_string(active.size()));
    std::string line = " Max ratio: " + stringhelpersmod::tostring_r8(maxratio);
    if (maxunk != 0)
        line += ", unknown: " + std::to_string(maxunk) + ", domain: " + unknowntodomainflag(maxunk);
    echo(line);

    if (exceeded == 0) {
        echo(" Max number of subtime steps: " + std::to_string(nsubtused));
        for (int k = 1; k <= m && nsubtlevels(k) <= nsubtused; ++k)
            echo(levelline(nsubtlevels(k), std::min(levelcount(k), numactive)));
        bucketorder(levelcount);
        for (int u = 1; u <= vd::nunk; ++u) nsubt(u) = nsubtlevels(nsubt(u));
        return;
    }
    const std::string count = " Max ratio threshold exceeded node count: " + std::to_string(exceeded);
    const std::string values =
        " " + stringhelpersmod::tostring_r8(maxratio) + " > " + stringhelpersmod::tostring_r8(maxratiothresh);
    screen(count);
    screen(values);
    listing(count);
    listing(values);
    if (vd::dodefinedtransientflow)
        echo(" Consider increasing the mixing ratio threshold to avoid this error.");
    else
        echo(" ---- Current time step cut in half ----");
    vd::solution_failed = true;
}

void updateunknown(int u) {
    const double sold = storold(u);
    const double snew = stornew(u);
    const int i = isubt(u);
    const int n = nsubt(u);
    const double sstart = sold + (static_cast<double>(i - 1) / n) * (snew - sold);
    const double send = sold + (static_cast<double>(i) / n) * (snew - sold);
    // A sub-step that ends (nearly) empty leaves fresh water; the test also catches a NaN storage,
    // so the division below is always by a storage above the floor.
    if (!(send > std::max(minstoreabstol, minstorereltol * sstart))) {
        agenew(u) = 0.0;
        return;
    }
    const double dtsub = ifm::model.dt / n;
    double vin = 0.0, vout = 0.0, agevolin = 0.0;
    fluxvolume(udomain(u), u, dtsub, vin, vout, &agevolin);
    agenew(u) = ((sstart - vout) * ageold(u) + agevolin) / send + dtsub;
}

void updatealldomains(int nsubtused, int numactive) {
    echo(" Computing water age...");
    ageold = agenew;
    double progress = 0.0;
    const std::int64_t nslots = nsubtused;
    for (int s = 1; s <= nsubtused; ++s) {
        const double t = static_cast<double>(s - 1) / nsubtused;
        if (t >= progress) {
            echo(rt::fmt("(a,f6.2,a)", "   Progress: ", 100.0 * t, "%"));
            progress += 0.1;
        }
        for (int p = 1; p <= numactive; ++p) {
            const int u = unkidx(p);
            // Due when its completed fraction isubt/nsubt equals the slot start (s - 1)/N; the
            // products reach 2^60 at the deepest levels.
            if (nslots * isubt(u) != static_cast<std::int64_t>(nsubt(u)) * (s - 1)) break;
            ++isubt(u);
            ageold(u) = agenew(u);
            updateunknown(u);
        }
    }
    echo("   Progress: 100.00%");
}

void trackwateragedriver() {
    if (!trackwaterage) return;
    // A step attempted again after its ages were advanced starts from the ages it started with.
    if (agestartset && vd::cur_time == agestarttime) agenew = agestart;
    echo("");
    echo(" Water age tracking update...");
    int nsubtused = 1, numactive = 0;
    setsubtimeandratio(nsubtused, numactive);
    if (vd::solution_failed) return;
    agestart = agenew;
    agestarttime = vd::cur_time;
    agestartset = true;
    updatealldomains(nsubtused, numactive);
}

}  // namespace tnw::trackwateragemod
