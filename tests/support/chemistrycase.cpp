// Reactions on the transport models of the end-to-end cases: fills the biogeochemistry input that
// the model writer writes (and the reader reads back) from a small description of the reactions.
#include "support/chemistrycase.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

namespace {

// Fills the kinetic arrays by reaction j and species i, both 1-based as in the model, from the
// 0-based vectors of the description. The matrices are sized nr by S.
void biodegradation(const std::vector<KineticReaction>& reactions, double tol, int S) {
    const int nr = static_cast<int>(reactions.size());
    vd::biogeo_module = true;
    vd::nreac = nr;
    vd::dmaxkap = 0.0;
    vd::calckap = false;
    vd::bacterium.allocate(nr);
    vd::growth.allocate(nr);
    vd::vmax.allocate(nr);
    vd::bactspec.allocate(S);
    vd::bactspec.fill(0);
    // The zero fill gives the value of every species a reaction does not list: with S = 3 and two
    // yields, the third yield is 0. Only yieldinit and dmonod receive values below; the other two
    // stay zero.
    for (auto* a : {&vd::yieldinit, &vd::yield, &vd::dmonod, &vd::dinhibit}) {
        a->allocate(nr, S);
        a->fill(0.0);
    }
    vd::indexy.allocate(S);
    vd::cexch_dt.allocate(S);
    for (int j = 1; j <= nr; ++j) {
        const KineticReaction& r = reactions[static_cast<std::size_t>(j - 1)];
        vd::bacterium(j) = r.bacterium;
        vd::growth(j) = r.growth ? 1 : 0;
        vd::vmax(j) = r.vmax;
        for (int i = 1; i <= S; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            if (k < r.yields.size()) vd::yieldinit(j, i) = r.yields[k];
            if (k < r.monod.size()) vd::dmonod(j, i) = r.monod[k];
        }
    }
    // The stiff method with the analytic Jacobian, a first sub-step well below the step.
    vd::meth = 2, vd::miter = 1, vd::tol = tol, vd::hdt = 1.0e-4, vd::hdtmax = 1.0e-2;
}

// Sets up one chemical species per mobile species, so nc equals S. It reads spname and nn, which
// must be set by then. Each row of components and laws needs at least S entries, initial needs S
// and log10k one per law, as these are indexed without a length test; charges and stoech may be
// shorter and are filled up with 0.
void equilibrium(const EquilibriumSystem& sys, const std::vector<double>& initial, int S) {
    const int nc = S, nk = static_cast<int>(sys.components.size()), ne = static_cast<int>(sys.laws.size()),
              nq = static_cast<int>(sys.kinetics.size());
    vd::chem_equil_module = true;
    vd::ncspec = nc, vd::nckomp = nk, vd::ncequa = ne;
    vd::cname.allocate(nc);
    vd::ipchem.allocate(nc);
    vd::ioutspec_c.allocate(nc);
    vd::icharge.allocate(nc);
    vd::ioutspec_c.fill(0);
    vd::ipchem.fill(0);
    vd::activity.allocate(nc);
    vd::activity.fill(0.0);
    for (int j = 1; j <= nc; ++j) {
        vd::cname(j) = vd::spname(j);
        const std::size_t k = static_cast<std::size_t>(j - 1);
        vd::icharge(j) = k < sys.charges.size() ? sys.charges[k] : 0;
    }
    // Sized for one block of nn nodes more than there are species; the loop below leaves that last
    // block at zero.
    vd::chemc.allocate(static_cast<std::int64_t>(vd::nn) * (nc + 1));
    vd::chemc.fill(0.0);
    // Concentrations lie species by species, all nodes of one before the next: with nn = 18,
    // species 2 at node 3 is entry 18 + 3 = 21. Every node starts from the same value.
    for (int j = 1; j <= nc; ++j)
        for (int n = 1; n <= vd::nn; ++n)
            vd::chemc(static_cast<std::int64_t>(j - 1) * vd::nn + n) =
                initial[static_cast<std::size_t>(j - 1)];
    vd::kname.allocate(nk);
    for (int m = 1; m <= nk; ++m) vd::kname(m) = "component " + std::to_string(m);
    for (auto* a : {&vd::compcompinit, &vd::compcomp, &vd::akomp}) {
        a->allocate(nk, S);
        a->fill(0.0);
    }
    vd::ckomp.allocate(nk);
    for (auto* a : {&vd::bspeccompinit, &vd::bspeccomp}) {
        a->allocate(S, nc);
        a->fill(0.0);
    }
    for (int m = 1; m <= nk; ++m)
        for (int j = 1; j <= nc; ++j)
            vd::akomp(m, j) = vd::compcompinit(m, j) =
                sys.components[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(j - 1)];
    // The identity ties mobile species j to chemical species j with share 1 and to no other.
    for (int j = 1; j <= S; ++j) vd::bspeccompinit(j, j) = 1.0;
    for (auto* a : {&vd::rconst0, &vd::dh0, &vd::t0, &vd::temprconst}) {
        a->allocate(ne);
        a->fill(0.0);
    }
    vd::disspec.allocate(ne);
    vd::disspec.fill(0);
    for (auto* a : {&vd::areac, &vd::tempareac}) {
        a->allocate(ne, nc);
        a->fill(0);
    }
    for (int e = 1; e <= ne; ++e) {
        vd::rconst0(e) = sys.log10k[static_cast<std::size_t>(e - 1)];
        vd::t0(e) = 298.15;
        for (int j = 1; j <= nc; ++j)
            vd::areac(e, j) = sys.laws[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(j - 1)];
    }
    vd::gwtemp = 0.0;
    vd::maxits = sys.maxits, vd::tolf = sys.tolf, vd::tolx = sys.tolx;
    // One rate term per kinetic species is enough for the first-order laws below, which is why the
    // last extent of rckin0, rckin and reack is 1.
    vd::nkspec = nq, vd::maxkreac = nq > 0 ? 1 : 0;
    vd::kinetic_module = nq > 0;
    if (nq == 0) return;
    for (auto* a : {&vd::kkomp, &vd::kinetspec, &vd::idepend}) a->allocate(nq);
    vd::rckin0.allocate(nq, 1);
    vd::rckin.allocate(nq, 1);
    vd::reack.allocate(nq, nc, 1);
    vd::reack.fill(0.0);
    vd::cxalt.allocate(nq);
    // The first extent covers the larger of the two counts: one kinetic species among S = 4 gives
    // four rows, of which only row 1 is filled.
    vd::stoech.allocate(std::max(nq, S), nk);
    vd::stoech.fill(0.0);
    for (int q = 1; q <= nq; ++q) {
        const EquilibriumKinetic& k = sys.kinetics[static_cast<std::size_t>(q - 1)];
        vd::kkomp(q) = vd::kinetspec(q) = k.species;
        vd::idepend(q) = 0;
        // A first-order law: the rate is -rate times the species' activity.
        vd::rckin0(q, 1) = -k.rate;
        // The power of the reacting species is 1 and all others stay 0, so the rate depends on
        // that species alone. k.species must lie in 1 to S.
        vd::reack(q, k.species, 1) = 1.0;
        for (int m = 1; m <= nk; ++m)
            if (static_cast<std::size_t>(m - 1) < k.stoech.size())
                vd::stoech(q, m) = k.stoech[static_cast<std::size_t>(m - 1)];
    }
}

}  // namespace

// The order matters: switches that the layout write looks at come first, then add_transport, then
// the per-species values, and last the reaction modules, which turn their own switches back on.
void add_reactive_transport(const std::vector<Solute>& solutes, double c0,
                            const std::vector<FixedConcentration>& fixed, double twc,
                            const Reactions& reactions) {
    const int S = static_cast<int>(solutes.size());
    // The layout write of add_transport already writes the biogeochemistry header: no module yet.
    vd::reactive_transport = true;
    // Cleared explicitly because these are globals: a value left by an earlier case in the same
    // process would otherwise reach the header.
    vd::biogeo_module = vd::chem_equil_module = vd::kinetic_module = false;
    vd::nkspec = vd::maxkreac = 0;
    vd::csatmax.allocate(S);
    vd::csatmax.fill(0.0);
    add_transport(solutes, c0, fixed, twc);
    vd::napl_interaction = false;
    vd::conversion = 1.0;
    vd::tolex = reactions.tolex, vd::maxiter = reactions.maxiter;
    for (int i = 1; i <= S; ++i) {
        vd::phase(i) = 1;
        vd::ioutspec(i) = 0;
        vd::exspec(i) = 0;
        vd::exchc(i) = 0.0;
        vd::cmolfac(i) = 0;
    }
    for (int z = 1; z <= vd::nzones_prop; ++z)
        for (int p = 1; p <= 4; ++p) vd::volume(p, z) = 1.0;
    // A short list is filled up with c0 and a long one is cut: with S = 3 and c0 = 0, {1} becomes
    // {1, 0, 0}.
    std::vector<double> initial = reactions.initial;
    initial.resize(static_cast<std::size_t>(S), c0);
    for (int i = 1; i <= S; ++i)
        for (int u = 1; u <= vd::nunk; ++u) {
            // Same species-by-species layout as the chemistry array, but over nunk unknowns: with
            // nunk = 100, unknown 5 of species 2 is entry 105. Old and new levels start equal.
            const std::int64_t p = static_cast<std::int64_t>(i - 1) * vd::nunk + u;
            vd::cold(p) = vd::cnew(p) = initial[static_cast<std::size_t>(i - 1)];
        }
    if (!reactions.kinetic.empty()) biodegradation(reactions.kinetic, reactions.tol, S);
    // Without a guess the completed initial values are used. A guess that is only too short is
    // filled up with c0, not with the initial values.
    std::vector<double> guess = reactions.guess.empty() ? initial : reactions.guess;
    guess.resize(static_cast<std::size_t>(S), c0);
    if (reactions.equilibrium) equilibrium(reactions.system, guess, S);
}

void add_density_transport(const std::vector<Solute>& solutes, double c0,
                           const std::vector<FixedConcentration>& fixed, double twc,
                           const DensityCoupling& coupling) {
    // The density records of the model file follow from these switches: set before the layout write.
    vd::density = true;
    vd::irelconc = 1;
    vd::rho = 1000.0;
    // The density reached at relative concentration 1, the cmax set below: gamma = 0.025 gives
    // 1025.
    vd::rhomax = vd::rho * (1.0 + coupling.gamma);
    vd::cmax = 1.0;
    vd::toldens_head = coupling.toldens_head, vd::toldens_conc = coupling.toldens_conc;
    vd::maxitdens = coupling.maxitdens;
    vd::paccel = 1.0;
    vd::vhydrostat = false;
    vd::const_visc = true;
    vd::linear_expansion = false;
    vd::viscosity_salt_function = false;
    vd::use_pitzer = false;
    vd::pitzer_epsi = 1.0e-8;
    vd::conc_unit = 1;
    add_transport(solutes, c0, fixed, twc);
    // Done after add_transport because the array is filled here without being allocated. Species 1
    // alone affects the density, so solutes must not be empty.
    vd::affects_fluid_props.fill(0);
    vd::affects_fluid_props(1) = 1;
}

}  // namespace tnw::testing
