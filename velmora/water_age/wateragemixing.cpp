// Water-age mixing update of one interpreted step: mixing ratios and power-of-two sub-step counts,
// the order of advance, and the sweep that mixes inflow ages into every active unknown.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "rt/format.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw::trackwateragemod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

// Per level, the unknowns assigned to it this step; sized once to the level table.
rt::Array<int> levelcount;
// What the sub-steps of every active unknown u read, gathered once a step by the ratio pass into
// substep[u - 1]: the storages at the start and end of the step, the outflow volume of the whole
// step, and its inflows from partner unknowns, entries first .. first + count - 1 of inflows (the
// partner and the flux into u). Boundary inflow comes at age 0 and adds no age.
struct SubstepData {
    double sold;
    double snew;
    double vout;
    int first;
    int count;
};
struct Inflow {
    int partner;
    double rate;
};
std::vector<SubstepData> substep;
std::vector<Inflow> inflows;

// 1 / n for a sub-step count n; counts are powers of two (the levels), so the reciprocal is exact
// and a product with it equals the quotient by n to the last bit.
inline double reciprocal(int n) {
    return std::bit_cast<double>(
        (std::uint64_t{1023} - static_cast<std::uint64_t>(std::countr_zero(static_cast<unsigned>(n)))) << 52);
}

// Visits the flows of unknown u of domain D in the order in which the volumes add them: its
// conditions (the acting ones, ascending; the others have flux 0 there), its neighbours, its
// exchange partners (partner 0 left out); zero fluxes are left out since they add nothing.
// visit(partner, flux into u), partner 0 for a condition.
template <class Visit>
inline void forflows(const tnwdomainmod::tnwdomaintype& D, int u, Visit&& visit) {
    const int nbc = D.getnumbcs(u);
    for (int j = 1; j <= nbc; ++j) {
        const double q = D.getbcflux(u, D.getbc(u, j));
        if (q != 0.0) visit(0, q);
    }
    const int nnb = D.getnumneighbors(u);
    for (int j = 1; j <= nnb; ++j) {
        const int n = D.getneighbor(u, j);
        const double q = D.getneighborflux(u, j);
        if (n != 0 && q != 0.0) visit(n, q);
    }
    const int nex = D.getnumexchconnections(u);
    for (int j = 1; j <= nex; ++j) {
        const int n = D.getexchconnection(u, j);
        const double q = D.getexchflux(u, j);
        if (n != 0 && q != 0.0) visit(n, q);
    }
}

// Age of the water from partner n during the sub-step i of the nu of unknown u (invu = 1 / nu).
// The start of that sub-step lies f of n's sub-steps, in units of 1 / nu, past the start of n's
// latest one; the counts reach 2^30, so f is formed in 64 bits.
inline double partnerage(int i, int nu, double invu, int n) {
    const std::int64_t f =
        static_cast<std::int64_t>(i - 1) * nsubt(n) - static_cast<std::int64_t>(isubt(n) - 1) * nu;
    if (linearinterp) {
        const double a0 = ageold(n);
        const double d = agenew(n) - a0;
        // At the start of n's latest sub-step (f = 0) the product adds a zero and the age is
        // ageold(n): found without waiting for agenew(n), which the sweep may just have written.
        if (__builtin_expect(f == 0 && a0 != 0.0 && std::isfinite(d), 1)) return a0;
        return a0 + (static_cast<double>(f) * invu) * d;
    }
    return f == nu ? agenew(n) : ageold(n);
}

// The age of active unknown u at the end of its sub-step i of n, from its age a at the start.
inline double substepage(int u, int i, int n, double a) {
    const SubstepData& S = substep[static_cast<std::size_t>(u - 1)];
    const double inv = reciprocal(n);
    const double sstart = S.sold + (static_cast<double>(i - 1) * inv) * (S.snew - S.sold);
    const double send = S.sold + (static_cast<double>(i) * inv) * (S.snew - S.sold);
    // A sub-step that ends (nearly) empty leaves fresh water; the test also catches a NaN storage,
    // so the division below is always by a storage above the floor.
    if (!(send > std::max(minstoreabstol, minstorereltol * sstart))) return 0.0;
    // The volumes of a sub-step are those of the step times 1 / n, exactly.
    const double dtsub = ifm::model.dt * inv;
    const double vout = S.vout * inv;
    double agevolin = 0.0;
    const Inflow* in = inflows.data() + S.first;
    for (int p = 0; p < S.count; ++p) agevolin += partnerage(i, n, inv, in[p].partner) * in[p].rate * dtsub;
    return ((sstart - vout) * a + agevolin) / send + dtsub;
}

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

std::string levelline(int count, int nodes) {
    return rt::fmt("(a,i7,a)", " Subtime steps: ", count, ", nodes: ") + std::to_string(nodes);
}

}  // namespace

void fluxvolume(int d, int u, double dt, double& vin, double& vout, double* agevolin) {
    vin = 0.0;
    vout = 0.0;
    if (agevolin) *agevolin = 0.0;
    forflows(ifm::model.domains(d), u, [&](int n, double q) {
        if (q > 0.0) {
            vin += q * dt;
            // Boundary inflow (partner 0) has age zero: it adds volume and no age.
            if (agevolin && n != 0) *agevolin += interpage(u, n) * q * dt;
        } else {
            vout -= q * dt;
        }
    });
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
    return partnerage(isubt(u), nsubt(u), reciprocal(nsubt(u)), n);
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
    if (substep.size() != static_cast<std::size_t>(vd::nunk)) {
        try {
            substep.assign(static_cast<std::size_t>(vd::nunk), SubstepData{0.0, 0.0, 0.0, 0, 0});
        } catch (const std::bad_alloc&) {
            check_alloc(41, "Water age tracking flow list arrays");
        }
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
    inflows.clear();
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
            // The volumes as fluxvolume adds them; the inflows from partners kept for the sub-steps.
            SubstepData& S = substep[static_cast<std::size_t>(u - 1)];
            S.first = static_cast<int>(inflows.size());
            double vin = 0.0, vout = 0.0;
            forflows(D, u, [&](int n, double q) {
                if (q > 0.0) {
                    vin += q * dt;
                    if (n != 0) inflows.push_back({n, q});
                } else {
                    vout -= q * dt;
                }
            });
            S.count = static_cast<int>(inflows.size()) - S.first;
            S.vout = vout;
            S.sold = D.getstorageold(u);
            S.snew = D.getstoragenew(u);
            const double ratio = mixingratio(vin, vout, S.sold, S.snew);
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
    agenew(u) = substepage(u, isubt(u), nsubt(u), ageold(u));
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
            const int i = isubt(u);
            const int n = nsubt(u);
            // Due when its completed fraction isubt/nsubt equals the slot start (s - 1)/N; the
            // products reach 2^60 at the deepest levels.
            if (nslots * i != static_cast<std::int64_t>(n) * (s - 1)) break;
            isubt(u) = i + 1;
            const double a = agenew(u);
            ageold(u) = a;
            agenew(u) = substepage(u, i + 1, n, a);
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
