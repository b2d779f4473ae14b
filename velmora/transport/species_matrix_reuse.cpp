// The kept species matrices: which models may build a species' right-hand side alone, the state a
// matrix is built from (compared byte for byte before every solve), and one kept matrix with its
// recorded element coefficients per species.
#include "velmora/transport/species_matrix_reuse.h"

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

// The state a species matrix is built from, as bytes, when last compared, and a number that
// changes with it.
struct Inputs {
    std::vector<unsigned char> bytes, now;
    long generation = 0;
};
Inputs inputs;

void append(std::vector<unsigned char>& out, const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    out.insert(out.end(), c, c + n);
}
template <class T>
void add(std::vector<unsigned char>& out, const T& v) {
    append(out, &v, sizeof v);
}
template <class A>
void add_array(std::vector<unsigned char>& out, const A& a) {
    const std::int64_t n = a.allocated() ? static_cast<std::int64_t>(a.size()) : -1;
    add(out, n);
    if (n > 0) append(out, a.data(), static_cast<std::size_t>(n) * sizeof(*a.data()));
}

// Everything the matrix of a species reads in the models that pass recorded(): the step and its
// weighting, the flow (velocities, saturations, the fluxes of the flow conditions and whether
// each is on), the mesh, the zones and their transport properties, and the kinds of the rows.
// The concentrations are not among them: in those models they enter the right-hand side alone.
void take_inputs(std::vector<unsigned char>& out) {
    using namespace vd;
    out.clear();
    for (double v : {delta, twc}) add(out, v);
    for (int v : {nunk, nn, ne, sign_velo}) add(out, v);
    add_array(out, vx);
    add_array(out, vy);
    add_array(out, vz);
    add_array(out, satpm);
    add_array(out, satpm_old);
    add_array(out, x);
    add_array(out, y);
    add_array(out, z);
    add_array(out, in);
    add_array(out, iprop);
    add_array(out, por);
    add_array(out, tort);
    add_array(out, tortratio);
    add_array(out, al);
    add_array(out, at);
    add_array(out, atv);
    add_array(out, bdens);
    add_array(out, diffrac);
    add_array(out, do_dstar);
    add_array(out, dstarx);
    add_array(out, dstary);
    add_array(out, dstarz);
    add_array(out, dkd);
    add_array(out, clambda);
    add_array(out, nonlin_decay_coeff);
    add_array(out, nonlin_decay_ref_sat);
    add_array(out, nonlin_decay_exp);
    add_array(out, nonlin_decay_coeff_temp);
    add_array(out, nonlin_decay_ref_temp);
    add_array(out, nonlin_decay_act_energy);
    add_array(out, nodtyp_t);
    add_array(out, inactnode);
    add_array(out, qbc_head);
    add_array(out, type3);
    add_array(out, bdlinktype);
    for (int b = 1; b <= bc_data::nbc; ++b) {
        add(out, bc_data::bc_equation(b));
        add(out, bc_data::bc_type(b));
        add(out, getbctimepanel(b, sim_time));
        add_array(out, bc_data::bc_flow(b).node);
        add_array(out, bc_data::bc_flow(b).inflow);
        add_array(out, bc_data::bc_flow(b).outflow);
    }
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
    if (flux_limiter || density || dissolve || dual_porosity || isotope_fractionation || simulate_redox_capacity)
        return false;
    if (biogeo_module || chem_equil_module || evapotranspiration || mean_age || backward || tracecontsource)
        return false;
    if (travel_time_pdf || interactive_run || debug_transport || do_flux_volume_calc || dobdlinktrans) return false;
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
    take_inputs(inputs.now);
    if (inputs.now != inputs.bytes) {
        inputs.bytes.swap(inputs.now);
        ++inputs.generation;
    }
    pass_slot = s;
    Slot& k = slot(s);
    if (!first_timestep && k.generation == inputs.generation && k.matrix.size() == static_cast<std::size_t>(r.size()) &&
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

void end(int s) {
    using namespace vd;
    (void)s;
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
            const bool same = k.id > 0 && k.matrix.size() == static_cast<std::size_t>(r.size()) &&
                              std::memcmp(k.matrix.data(), r.data(), k.matrix.size() * sizeof(double)) == 0;
            if (!same) {
                k.matrix.assign(r.data(), r.data() + r.size());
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
    return slots.size() <= static_cast<std::size_t>(pass_slot) ? 0 : slots[static_cast<std::size_t>(pass_slot)].id;
}

const std::vector<double>* matrix_of(long id) {
    if (id <= 0) return nullptr;
    for (const Slot& k : slots)
        if (k.id == id) return k.matrix.empty() ? nullptr : &k.matrix;
    return nullptr;
}

void clear() {
    record = nullptr;
    replay = nullptr;
    pass = Pass::none;
    pass_slot = 0;
    std::vector<Slot>().swap(slots);
    inputs = Inputs{};
}

}  // namespace tnw::species_matrix_reuse
