// The kept species matrices: which models may build a species' right-hand side alone, the state a
// matrix is built from (compared byte for byte before every solve), and one kept matrix with its
// recorded element coefficients per species.
#include "velmora/transport/species_matrix_reuse.h"

#include <algorithm>
#include <cstring>

#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/global_assembly_trans.h"
#include "velmora/transport/temperatureprofile1dmod.h"

namespace tnw::species_matrix_reuse {

ElementCoefficients* record = nullptr;
const ElementCoefficients* replay = nullptr;
long full_assemblies = 0, rhs_assemblies = 0;

namespace {

namespace vd = vr_data;

// The state a species matrix is built from, as bytes, when last compared (one copy, of its exact
// size), and a number that changes with it.
struct Inputs {
    std::vector<unsigned char> bytes;
    long generation = 0;
};
Inputs inputs;

// Every part of that state, handed to put(address, bytes) in a fixed order.
template <class Put>
struct InputParts {
    Put& put;
    template <class T>
    void value(const T& v) {
        put(&v, sizeof v);
    }
    template <class A>
    void array(const A& a) {
        const std::int64_t n = a.allocated() ? static_cast<std::int64_t>(a.size()) : -1;
        value(n);
        if (n > 0) put(a.data(), static_cast<std::size_t>(n) * sizeof(*a.data()));
    }
};

// Everything the matrix of a species reads in the models that pass recorded(): the step and its
// weighting, the switches of the element terms, the flow (velocities, saturations, the fluxes of
// the flow conditions and whether each is on), the mesh and its active elements, the zones and
// their transport properties, and the kinds of the rows. The concentrations are not among them:
// in those models they enter the right-hand side alone.
template <class Put>
void take_inputs(Put&& put) {
    using namespace vd;
    InputParts<Put> out{put};
    for (double v : {delta, twc, almax, betmax, gammax}) out.value(v);
    for (int v : {nunk, nn, ne, sign_velo}) out.value(v);
    for (bool v : {upstrvel, rem_neg_c, xterms, all_activenodes, zero_probability_inoutflow}) out.value(v);
    out.array(vx);
    out.array(vy);
    out.array(vz);
    out.array(satpm);
    out.array(satpm_old);
    out.array(x);
    out.array(y);
    out.array(z);
    out.array(in);
    out.array(inactive);
    out.array(iprop);
    out.array(por);
    out.array(tort);
    out.array(tortratio);
    out.array(al);
    out.array(at);
    out.array(atv);
    out.array(bdens);
    out.array(diffrac);
    out.array(do_dstar);
    out.array(dstarx);
    out.array(dstary);
    out.array(dstarz);
    out.array(dkd);
    out.array(clambda);
    out.array(nonlin_decay_coeff);
    out.array(nonlin_decay_ref_sat);
    out.array(nonlin_decay_exp);
    out.array(nonlin_decay_coeff_temp);
    out.array(nonlin_decay_ref_temp);
    out.array(nonlin_decay_act_energy);
    out.array(nodtyp_t);
    out.array(inactnode);
    out.array(qbc_head);
    out.array(type3);
    out.array(bdlinktype);
    for (int b = 1; b <= bc_data::nbc; ++b) {
        out.value(bc_data::bc_equation(b));
        out.value(bc_data::bc_type(b));
        out.value(getbctimepanel(b, sim_time));
        out.array(bc_data::bc_flow(b).node);
        out.array(bc_data::bc_flow(b).inflow);
        out.array(bc_data::bc_flow(b).outflow);
    }
}

// Compares the state with the copy of the last comparison; takes a new copy (and a new number)
// when they differ.
void compare_inputs() {
    std::vector<unsigned char>& kept = inputs.bytes;
    std::size_t at = 0;
    bool same = true;
    take_inputs([&](const void* p, std::size_t n) {
        if (same && (at + n > kept.size() || std::memcmp(kept.data() + at, p, n) != 0)) same = false;
        at += n;
    });
    if (same && at == kept.size()) return;
    // Of the state's exact size; a state of the same size (a new flow, say) refills the copy.
    if (kept.size() != at) {
        std::vector<unsigned char>().swap(kept);
        kept.resize(at);
    }
    at = 0;
    take_inputs([&](const void* p, std::size_t n) {
        std::memcpy(kept.data() + at, p, n);
        at += n;
    });
    ++inputs.generation;
}

// Whether the models of species s are built of what the recorded path reproduces: the 3-D bricks
// of the porous medium alone with finite-element advection, a linear isotherm, no sources of the
// zones, none of the local unknowns, no exchanges; boundaries of the first and second type and
// of the flow conditions. Everything else is assembled in full.
bool recorded(int s) {
    using namespace vd;
    if (element_trans_3d != &assembly_element_trans) return false;
    if (nln != 8 || tetramesh || tetra || ne < 1 || cvolume || finite_diff || axisym) return false;
    if (fractures || overland_flow || dual_continuum || channelsexist || wellsexist || tilesexist || impmat)
        return false;
    if (flux_limiter || density || dissolve || dual_porosity || isotope_fractionation ||
        simulate_redox_capacity)
        return false;
    if (biogeo_module || chem_equil_module || evapotranspiration || mean_age || backward || tracecontsource)
        return false;
    if (travel_time_pdf || interactive_run || debug_transport || do_flux_volume_calc || dobdlinktrans)
        return false;
    if (nbc3tot > 0 || max_nkdsc > 0 || solute_temp_profile.enabled || zoned_zero_source_exists) return false;
    if (is_colloid(s) != 0 || is_temperature(s) != 0 || is_reactive_silica(s) != 0) return false;
    if (langmuir_pm.allocated() && langmuir_pm(s) != 0) return false;
    if (freundlich_pm.allocated() && freundlich_pm(s) != 0) return false;
    if (root_uptake_partition.allocated() && root_uptake_partition(s) > 0.0) return false;
    for (const auto* z : {&zoned_zero_source, &zoned_first_source})
        if (z->allocated())
            for (std::int64_t k = 1; k <= z->size(); ++k)
                if ((*z)(k) != 0) return false;
    return true;
}

// One kept matrix per species (slot 0 serves the models that keep no coefficients: the matrix of
// the last species, for the factor alone).
struct Slot {
    long generation = -1;  // of the inputs it was built on; -1 when its coefficients do not serve
    long id = 0;
    std::vector<double> matrix;
    std::vector<ElementCoefficients> elements;
};
std::vector<Slot> slots;
long next_id = 0;

enum class Pass { none, full, full_recorded, rhs };
Pass pass = Pass::none;
int pass_slot = 0;

// The values of the pattern's entries, at the front of the matrix array (the rest is capacity).
std::size_t entries() {
    using namespace vd;
    const std::int64_t n = ia.allocated() && ia.size() > nunk ? ia(nunk + 1) - 1 : r.size();
    return static_cast<std::size_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(n, r.size())));
}

Slot& slot(int k) {
    if (slots.size() <= static_cast<std::size_t>(k)) slots.resize(static_cast<std::size_t>(k) + 1);
    return slots[static_cast<std::size_t>(k)];
}

}  // namespace

bool begin(int s) {
    using namespace vd;
    record = nullptr;
    replay = nullptr;
    pass = Pass::full;
    pass_slot = 0;
    if (!reuse_species_factor) return false;
    const bool ok = recorded(s);
    if (!ok) return false;
    compare_inputs();
    pass_slot = s;
    Slot& k = slot(s);
    if (!first_timestep && k.generation == inputs.generation && k.matrix.size() == entries() &&
        k.elements.size() == static_cast<std::size_t>(ne)) {
        replay = k.elements.data();
        pass = Pass::rhs;
        return true;
    }
    k.generation = -1;
    k.elements.resize(static_cast<std::size_t>(ne));
    record = k.elements.data();
    pass = Pass::full_recorded;
    return false;
}

void end() {
    using namespace vd;
    record = nullptr;
    replay = nullptr;
    if (pass == Pass::none) return;
    Slot& k = slot(pass_slot);
    if (pass == Pass::rhs) {
        std::memcpy(r.data(), k.matrix.data(), k.matrix.size() * sizeof(double));
        ++rhs_assemblies;
    } else {
        ++full_assemblies;
        if (reuse_species_factor) {
            // The same bits as before keep their number, so that the factor of them still serves.
            const bool same = k.id > 0 && k.matrix.size() == entries() &&
                              std::memcmp(k.matrix.data(), r.data(), k.matrix.size() * sizeof(double)) == 0;
            if (!same) {
                k.matrix.assign(r.data(), r.data() + entries());
                k.id = ++next_id;
            }
            k.generation = pass == Pass::full_recorded ? inputs.generation : -1;
        } else {
            std::vector<double>().swap(k.matrix);
            k.id = ++next_id;
            k.generation = -1;
        }
    }
    pass = Pass::none;
}

long last_matrix_id() {
    return slots.size() <= static_cast<std::size_t>(pass_slot)
               ? 0
               : slots[static_cast<std::size_t>(pass_slot)].id;
}

const std::vector<double>* matrix_of(long id) {
    if (id <= 0) return nullptr;
    for (const Slot& k : slots)
        if (k.id == id) return k.matrix.empty() ? nullptr : &k.matrix;
    return nullptr;
}

}  // namespace tnw::species_matrix_reuse
