/*
 * Builds a small structured test model in the global vr_data variables and writes it as the input
 * files of a run. A mesh builder comes first: it resets the shared spec and fills mesh, capacities
 * and settings. The add functions then mostly just note requests in spec, and finish_model turns
 * these into property, element and link arrays, in an order where later steps read counts set by
 * earlier ones. write_model_files writes the resulting state, so a test may change vr_data between
 * the two calls. Apart from this, there are helpers for length-marked record files and for
 * constant atmospheric forcing.
 */
#include "support/modelwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rt/text.h"
#include "rt/units.h"
#include "support/bcwriter.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/modelfiles.h"

namespace tnw::testing {

namespace vd = vr_data;

namespace {

// What the builders asked for; write_model turns it into the model state.
struct ModelSpec {
    // Node counts along x, y and z, not element counts: nx = 3 gives two cells in that direction.
    int nx = 0, ny = 0, nz = 0;
    // One unsaturated function type per porous-medium zone, so its length also sets the number of
    // zones. Empty means a saturated model with one zone.
    std::vector<int> unsat;
    bool dual = false;
    bool elementwise = false;
    // Scheme 1 gives the domain unknowns of its own; another non-zero scheme makes it share those
    // of the porous medium.
    int overland = 0, channel = 0, well = 0, tile = 0, fracture = 0;  // 0 absent, else the scheme
    std::vector<std::pair<int, int>> well_columns{{1, 1}};            // (i, j) of each well line
    bool wall = false, wall_leakage = false;
    int fracture_sheet = 2;  // the node sheet that holds the fracture
};
// Shared by all the builders and replaced by mesh, so a request made before block_model or
// prism_model is lost.
ModelSpec spec;

// Global number of the node at (i, j, k), all counted from 1, with i running fastest and k
// slowest. On a sheet of 3 by 2 nodes, node(2, 1, 2) is 6 + 0 + 2 = 8. The node above n is
// therefore n + nx * ny.
int node(int i, int j, int k) {
    return (k - 1) * spec.nx * spec.ny + (j - 1) * spec.nx + i;
}

// The settings that shape no later record: written with distinct values by default, so that a
// setting lost on the way shows in a round trip.
const std::vector<double*>& real_settings() {
    // The lists hold addresses, so one loop can clear or fill the settings in place. The position
    // in a list decides the value that distinct_settings gives, and a setting left out of the
    // lists is neither cleared nor made distinct.
    static const std::vector<double*> list{&vd::n_flow_check_tol,
                                           &vd::inithead,
                                           &vd::cnoise,
                                           &vd::stair_factor_x,
                                           &vd::stair_factor_y,
                                           &vd::stair_factor_z,
                                           &vd::dhds_cutoff,
                                           &vd::tinit,
                                           &vd::twc,
                                           &vd::pectol,
                                           &vd::courtol,
                                           &vd::deltamin,
                                           &vd::dtfac_min,
                                           &vd::dtfac_max,
                                           &vd::rstall,
                                           &vd::thresh,
                                           &vd::delnewt,
                                           &vd::resnewt,
                                           &vd::nr_2norm_restol,
                                           &vd::min_relfac_allowed,
                                           &vd::dellim,
                                           &vd::nr_dhtol,
                                           &vd::nr_ddtol,
                                           &vd::nr_resnorm_fac,
                                           &vd::nr_max_resnorm,
                                           &vd::nr_max_exch_olf,
                                           &vd::nr_max_exch_olf_resid,
                                           &vd::min_relfac_convergence,
                                           &vd::dip,
                                           &vd::ds_allowed,
                                           &vd::dm_change_allowed,
                                           &vd::dm_error_allowed,
                                           &vd::dp_allowed,
                                           &vd::dap_allowed};
    return list;
}
const std::vector<int*>& integer_settings() {
    static const std::vector<int*> list{&vd::channel_critical_depth_version,
                                        &vd::flux_nodal_outlet_version,
                                        &vd::max_bc_output,
                                        &vd::oberbeck_boussinesq,
                                        &vd::time_step_amd,
                                        &vd::isolv_info,
                                        &vd::ischek,
                                        &vd::drtype,
                                        &vd::redblk,
                                        &vd::symm,
                                        &vd::global_nplane,
                                        &vd::kpconc,
                                        &vd::kpsat,
                                        &vd::kwrith,
                                        &vd::kpmasb,
                                        &vd::kpkrw_elem,
                                        &vd::kpsw_elem,
                                        &vd::nnri_allowed};
    return list;
}
const std::vector<bool*>& switch_settings() {
    static const std::vector<bool*> list{&vd::lst_off,
                                         &vd::massbal,
                                         &vd::quasi_steady_gw,
                                         &vd::linear_sw_slope,
                                         &vd::hydhead,
                                         &vd::travel_time,
                                         &vd::capture_zone,
                                         &vd::tracecontsource,
                                         &vd::hydromechs,
                                         &vd::rem_neg_c,
                                         &vd::runtime_debug,
                                         &vd::writeflowdivergence,
                                         &vd::tetra,
                                         &vd::gal_mode,
                                         &vd::axisym,
                                         &vd::env_head_out,
                                         &vd::initial_psi_from_head,
                                         &vd::timesteps2file,
                                         &vd::sound_on,
                                         &vd::interpdepth2gwt,
                                         &vd::isotherm,
                                         &vd::stairway_fractures,
                                         &vd::echo_to_output,
                                         &vd::write_time_report,
                                         &vd::useminolfdepthdownwardexch,
                                         &vd::checkinitconv,
                                         &vd::output_all,
                                         &vd::scalejacobianeps,
                                         &vd::newtinfo,
                                         &vd::nr_resnorm_check,
                                         &vd::writeinflcoeff,
                                         &vd::runtimeinfo,
                                         &vd::rfgen_2d_used,
                                         &vd::plot_max_vel,
                                         &vd::pecletverbose,
                                         &vd::control_sat};
    return list;
}

// Values, different from the initial ones, for those settings.
void distinct_settings() {
    // Reals get 0.125, 0.25, 0.375 and so on, multiples of a power of two that binary doubles hold
    // exactly, so a round trip can be compared for equality.
    double v = 0.0;
    for (double* d : real_settings()) *d = (v += 0.125);
    int k = 0;
    // Integers start at 2 (k becomes 1, then 1 is added), which keeps them apart from the common
    // defaults 0 and 1.
    for (int* i : integer_settings()) *i = ++k + 1;
    // Switches have just two values, so a lost one shows as false but two exchanged ones do not
    // show.
    for (bool* b : switch_settings()) *b = true;
    vd::netet = 7;
}

}  // namespace

// Replaces the distinct test values with settings meant for a real run. It has to follow
// block_model or prism_model, since mesh ends by calling distinct_settings and would overwrite
// what is set here. Settings in the lists that are not named below stay at zero or off.
void run_settings() {
    for (double* d : real_settings()) *d = 0.0;
    for (int* i : integer_settings()) *i = 0;
    for (bool* b : switch_settings()) *b = false;
    // Set by hand because netet is in none of the lists, just as distinct_settings does.
    vd::netet = 0;
    // Heads in the model (conditions and initial heads) are hydraulic heads.
    vd::hydhead = true;
    vd::massbal = true;
    vd::kpmasb = 1;
    vd::max_bc_output = 100;
    // Newton: converged on a head change of 1e-6 and a residual of 1e-8 of the unit mesh's
    // fluxes; no limit on the update.
    vd::delnewt = 1.0e-6, vd::resnewt = 1.0e-8;
    vd::dellim = 1.0e20, vd::nr_dhtol = 1.0e20, vd::nr_ddtol = 1.0e20;
    vd::nr_max_exch_olf = 1.0e20, vd::nr_max_exch_olf_resid = 1.0e20;
    // Time steps: the bounds of the step multiplier and the smallest step.
    vd::deltamin = 1.0e-6, vd::dtfac_min = 0.1, vd::dtfac_max = 2.0;
}

namespace {

// Builds the grid with unit spacing and the origin at node 1, then gives the general settings
// plain values. A grid of 3 by 2 by 2 nodes has 12 nodes and 2 blocks, or 4 prisms. Calling it
// starts a new model as far as spec is concerned; the domain switches in vr_data are not cleared
// here.
void mesh(int nx, int ny, int nz, bool prisms) {
    spec = ModelSpec{};
    spec.nx = nx, spec.ny = ny, spec.nz = nz;
    vd::nn = nx * ny * nz;
    vd::nx = nx, vd::ny = ny, vd::nz = nz;
    vd::x.allocate(vd::nn), vd::y.allocate(vd::nn), vd::z.allocate(vd::nn), vd::elev.allocate(vd::nn);
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const int n = node(i, j, k);
                vd::x(n) = i - 1.0, vd::y(n) = j - 1.0, vd::z(n) = k - 1.0;
            }
    // Elements are numbered layer by layer from the bottom, ne2d to a layer, so element e + ne2d
    // lies directly above e. The overland and fracture builders rely on this to find the elements
    // next to a sheet.
    const int cells = (nx - 1) * (ny - 1);
    vd::nln = prisms ? 6 : 8;
    vd::ne2d = prisms ? 2 * cells : cells;
    vd::ne = vd::ne2d * (nz - 1);
    vd::in.allocate(vd::nln, vd::ne);
    int e = 0;
    for (int k = 1; k < nz; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i) {
                // The corners of the cell's bottom face, in order around it. The upper corners
                // follow by adding one sheet of nodes, so the first half of an element's
                // incidences is its bottom face and the second half its top face.
                const int q[4] = {node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k)};
                const int up = nx * ny;
                if (!prisms) {
                    ++e;
                    for (int a = 0; a < 4; ++a) vd::in(a + 1, e) = q[a], vd::in(a + 5, e) = q[a] + up;
                } else {
                    // Each cell is cut along the diagonal from q[0] to q[2], and both triangles
                    // keep the turning direction of the square. The two prisms of a cell get
                    // consecutive numbers.
                    const int t[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
                    for (const auto& tri : t) {
                        ++e;
                        for (int a = 0; a < 3; ++a) vd::in(a + 1, e) = tri[a], vd::in(a + 4, e) = tri[a] + up;
                    }
                }
            }
    vd::blockel = !prisms;
    vd::tetramesh = false;
    vd::nsptot = 1;
    // Capacities of the array-size file.
    vd::nja = 27 * vd::nn;
    // Table capacities, used below as the row dimension of the tables. They must not fall under
    // the longest table filled here: the unsaturated tables take three rows, the channel tables
    // two.
    vd::nb = 2, vd::max_nn_obsw = 5, vd::max_table = 6, vd::max_tablef = 5, vd::max_tablec = 4;
    vd::max_table_et = 3, vd::max_table_mcc = 3, vd::max_table_bcc = 3;
    // A steady saturated flow run with one output time and one target time.
    vd::ntit = 2;
    vd::title.allocate(2);
    vd::title(1) = "model written by a test";
    vd::title(2) = "second title line";
    vd::units.init(3);
    // The saturated state is the starting point; zones clears this flag once unsaturated types
    // were asked for, and fracture and wall then read it.
    vd::saturated = true;
    vd::steady_state = true;
    vd::mass_balance_format = 2;
    vd::time_format = 1;
    vd::outputtimeindexwidth = 4;
    vd::tw = 1.0;
    vd::nts_out = 1;
    vd::output_time.allocate(1);
    vd::output_time(1) = 10.0;
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 10.0;
    vd::restol = 1e-10, vd::resreltol = 1e-8, vd::resdivtol = 1e10;
    vd::maxfit = 200, vd::maxtit = 100, vd::iaccel = 1, vd::north = 10, vd::level = 1;
    vd::maxpicard = 20, vd::delpicard = 1e-3;
    vd::maxnewt = 15, vd::minnewt = 1, vd::epsilon = 1e-5, vd::under_rel = 1.0, vd::upstream = true;
    vd::upwfactor = 1.0;
    vd::min_depth = 1e-3, vd::max_flow_depth = 5.0, vd::min_elem_eslope = 1e-4;
    vd::et = 3, vd::et_gw = 4;
    vd::kphead = 1, vd::kpvel = 1;
    // Runs last and touches just the settings in the lists and netet, so the values given above
    // stay.
    distinct_settings();
}

// Sizes an array and fills it with one value; a negative n gives an empty array. T is deduced from
// both the array and v, so the literal must have the element type: 0.0 for doubles, 0 for
// integers, 0.0f for floats, std::uint8_t{0} for flags.
template <class T>
void put(rt::Array<T>& a, int n, T v) {
    a.allocate(std::max(n, 0));
    a.fill(v);
}

// Fills the porous-medium properties by zone, then by element if asked. The zone count follows
// from spec.unsat, and the dual continuum adds one more zone after the others. With two types and
// a dual continuum, nzp is 2 and Z is 3, the dual zone being number 3.
void zones() {
    const int nzp = std::max<int>(1, static_cast<int>(spec.unsat.size()));
    const int Z = nzp + (spec.dual ? 1 : 0);
    // With a dual continuum the element-wise conductivity and porosity arrays have a second run of
    // ne entries. Storage has no such second run and is sized by ne.
    const int E = spec.dual ? 2 * vd::ne : vd::ne;
    vd::nzones_prop = nzp;
    vd::nzones_prop_dual = spec.dual ? 1 : 0;
    vd::dual_continuum = spec.dual;
    vd::k_variable = vd::por_variable = vd::stor_variable = spec.elementwise;
    // The zone loop below writes entries 1 to Z even in element-wise mode, so the arrays must hold
    // Z entries on a mesh with fewer elements than zones.
    const int nk = vd::k_variable ? std::max(E, Z) : Z;
    for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz}) put(*a, nk, 0.0);
    for (auto* a : {&vd::kxy, &vd::kyz, &vd::kzx}) put(*a, vd::k_variable && vd::kxterms ? E : Z, 0.0);
    put(vd::por, vd::por_variable ? std::max(E, Z) : Z, 0.0f);
    put(vd::stor, vd::stor_variable ? std::max(vd::ne, Z) : Z, 0.0);
    // Values grow or shrink with the zone number, so a swap of zones or of components shows. Zone
    // 2 gets kxx = 2e-4, kyy = 4e-4, kzz = 6e-5, storage 5e-5 and porosity 0.27.
    for (int i = 1; i <= Z; ++i) {
        vd::kxx(i) = 1e-4 * i, vd::kyy(i) = 2e-4 * i, vd::kzz(i) = 3e-5 * i;
        vd::stor(i) = 1e-4 / i;
        vd::por(i) = 0.25f + 0.01f * i;
    }
    // Element values overwrite the zone values from entry 1 on. Testing k_variable is enough for
    // porosity and storage too, because the three flags are set together from spec.elementwise.
    if (vd::k_variable) {
        for (int e = 1; e <= E; ++e) vd::kxx(e) = 1e-5 * e, vd::kyy(e) = 2e-5 * e, vd::kzz(e) = 3e-6 * e;
        if (vd::kxterms)
            for (int e = 1; e <= E; ++e) vd::kxy(e) = 1e-7 * e, vd::kyz(e) = 2e-7 * e, vd::kzx(e) = 3e-7 * e;
        for (int e = 1; e <= E; ++e) vd::por(e) = 0.2f + 0.001f * e;
        for (int e = 1; e <= vd::ne; ++e) vd::stor(e) = 1e-5 * e;
    }
    put(vd::c_s, Z, 800.0);
    put(vd::k_s, Z, 2.5);
    put(vd::k_s1, Z, 0.0);
    put(vd::t_s1, Z, 0.0);
    put(vd::temperature_dependent_ks, Z, std::uint8_t{0});
    put(vd::relk_xy, Z, std::uint8_t{0});
    put(vd::kb_relation, Z, 0);
    for (auto* a : {&vd::k_dry, &vd::k_sat, &vd::k_c_fit}) put(*a, Z, 0.0);
    // Just the porous-medium zones get a relation; the dual zone, if there is one, keeps 0 in
    // these arrays.
    for (int i = 1; i <= nzp; ++i)
        vd::kb_relation(i) = i, vd::k_dry(i) = 0.5, vd::k_sat(i) = 2.0 + i, vd::k_c_fit(i) = 1.5;
    // The first zone's solids conductivity depends on temperature.
    vd::temperature_dependent_ks(1) = 1, vd::k_s1(1) = 3.0, vd::t_s1(1) = 20.0;
    vd::relk_xy(1) = 1;
    // The value tells its own position: volume(3, 2) is 32, so transposed indices would show.
    vd::volume.allocate(4, nzp);
    for (int i = 1; i <= nzp; ++i)
        for (int p = 1; p <= 4; ++p) vd::volume(p, i) = 10.0 * p + i;
    vd::iprop.allocate(vd::ne);
    // Zones are dealt out in turn: with two zones, elements 1, 2, 3 and 4 get 1, 2, 1 and 2.
    // Having as many elements as zones is enough for each zone to be used.
    for (int e = 1; e <= vd::ne; ++e) vd::iprop(e) = (e - 1) % nzp + 1;
    // One flag per element of both continua. Element 2 is switched off when it exists, and its
    // dual entry at ne + 2 stays active.
    put(vd::inactive, E, std::uint8_t{0});
    if (vd::ne >= 2) vd::inactive(2) = 1;
    vd::elem_is.allocate(vd::ne);
    for (int e = 1; e <= vd::ne; ++e) vd::elem_is(e) = e % 2 ? 8 : 16;

    // Without requested types nothing here is allocated and the model stays saturated, even with a
    // dual continuum.
    if (!spec.unsat.empty()) {
        vd::saturated = false;
        const int T = vd::max_table;
        put(vd::mprops_unsat_type, Z, 0);
        put(vd::trans_press, Z, 0.0);
        put(vd::npstab_size, Z, 0);
        put(vd::nsktab_size, Z, 0);
        put(vd::unsat_functype, Z, 0);
        for (auto* a : {&vd::pstab_pw, &vd::pstab_sw, &vd::sktab_sw, &vd::sktab_krw}) a->allocate(T, Z);
        for (auto* a : {&vd::swr, &vd::alpha, &vd::beta, &vd::gamma, &vd::expn, &vd::aentry,
                        &vd::pore_connect, &vd::krwmin})
            put(*a, Z, 0.0);
        for (int i = 1; i <= Z; ++i) {
            // The dual zone lies past the end of spec.unsat, so it takes type 3 whatever the other
            // zones have.
            const int t = i <= nzp ? spec.unsat[static_cast<std::size_t>(i - 1)] : 3;
            vd::mprops_unsat_type(i) = t;
            if (t == 1) vd::trans_press(i) = -0.5 * i;
            // Type 2 is given by tables: three rows of pressure and saturation at pressures -3, -2
            // and -1, and two rows of saturation and relative permeability. The sizes tell how
            // many of the max_table rows count.
            if (t == 2) {
                vd::npstab_size(i) = 3;
                const double sw[3] = {0.4, 0.15, 1.0};
                for (int j = 1; j <= 3; ++j)
                    vd::pstab_pw(j, i) = -1.0 * (4 - j), vd::pstab_sw(j, i) = sw[j - 1];
                vd::nsktab_size(i) = 2;
                vd::sktab_sw(1, i) = 0.15, vd::sktab_krw(1, i) = 0.0;
                vd::sktab_sw(2, i) = 1.0, vd::sktab_krw(2, i) = 1.0;
            }
            // Type 3 is given by function parameters instead of tables, so both table sizes stay
            // 0.
            if (t == 3) {
                vd::unsat_functype(i) = 1;
                vd::swr(i) = 0.1, vd::alpha(i) = 3.5, vd::beta(i) = 2.0, vd::gamma(i) = 0.5;
                vd::expn(i) = 3.5, vd::aentry(i) = -0.01, vd::pore_connect(i) = 0.5, vd::krwmin(i) = 1e-9;
            }
        }
    }
}

// Adds a dual continuum with a node at each porous-medium node. It must run after zones, which
// sets nzones_prop: Z here is the extra last zone, and the property arrays keep zeros for the
// zones before it.
void dual() {
    if (!spec.dual) return;
    const int Z = vd::nzones_prop + 1;
    vd::nndual = vd::nn;
    vd::link_d2pm.allocate(vd::nn);
    // Dual node i sits on porous-medium node i, so the map is the identity; links gives these
    // nodes the unknowns nn + 1 to 2 nn.
    for (int i = 1; i <= vd::nn; ++i) vd::link_d2pm(i) = i;
    vd::gerke_correction = true;
    put(vd::vol_fracd, Z, 0.0);
    vd::vol_fracd(Z) = 0.1;
    put(vd::flexch, Z, 0.0);
    vd::flexch(Z) = 2.0;
    put(vd::kkint, Z, 0.0);
    vd::kkint(Z) = 1e-6;
    put(vd::dprops_int_unsat_type, Z, 0);
    put(vd::trans_pressint, Z, 0.0);
    vd::dprops_int_unsat_type(Z) = 1, vd::trans_pressint(Z) = -0.25;
    vd::iprop_dual.allocate(vd::ne);
    // Every other element holds the dual continuum (zone numbers are kept offset).
    for (int e = 1; e <= vd::ne; ++e) vd::iprop_dual(e) = e % 2 ? Z : 0;
}

// Lays the overland domain over the whole top sheet, with one surface element on each element of
// the top layer.
void overland() {
    if (!spec.overland) return;
    vd::overland_flow = true;
    vd::olf_scheme = spec.overland;
    const int n2 = spec.nx * spec.ny;
    const int nodes = n2;
    vd::link_olf2pm.allocate(nodes);
    // The top sheet holds the last n2 node numbers: with 12 nodes in sheets of 6, overland nodes 1
    // to 6 map to nodes 7 to 12.
    for (int i = 1; i <= nodes; ++i) vd::link_olf2pm(i) = vd::nn - n2 + i;
    // Exactly one of the two counts is non-zero. links reads the count of own nodes to decide
    // whether the domain gets new unknowns.
    if (spec.overland == 1)
        vd::nnolf = nodes, vd::nnolf_shared = 0;
    else
        vd::nnolf = 0, vd::nnolf_shared = nodes;
    vd::olfnln = vd::nln / 2 == 3 ? 3 : 4;
    vd::nolfe = vd::ne2d;
    vd::inolf.allocate(vd::olfnln, vd::nolfe);
    vd::iolf_id_elem.allocate(vd::nolfe);
    vd::iolf_3d_elem_map.allocate(vd::nolfe);
    for (int i = 1; i <= vd::nolfe; ++i) {
        // The top layer holds the last ne2d elements: with 4 elements in layers of 2, surface
        // elements 1 and 2 lie on elements 3 and 4.
        const int e3 = vd::ne - vd::ne2d + i;
        // Incidences in porous-medium node numbers (the top face of the element below), as the
        // fracture elements hold theirs; the link arrays map them to overland unknowns.
        for (int a = 1; a <= vd::olfnln; ++a) vd::inolf(a, i) = vd::in(a + vd::nln / 2, e3);
        // The surface elements all use zone 1; zone 2 exists in the property arrays so that tables
        // of more than one zone are written.
        vd::iolf_id_elem(i) = 1;
        vd::iolf_3d_elem_map(i) = e3;
    }
    vd::nzones_oprop = 2;
    vd::ntime_manning_max = 3;
    put(vd::is_manning_t, 2, std::uint8_t{0});
    put(vd::interp_manning_t, 2, std::uint8_t{0});
    put(vd::ntime_manning, 2, 0);
    // Indexed by zone, then by time row. The second dimension must agree with ntime_manning_max,
    // set to 3 above, while ntime_manning says how many rows a zone uses.
    vd::ton_manning_t.allocate(2, 3);
    vd::manning_t.allocate(2, 3);
    // Zone 2 takes its Manning value from a table of two rows.
    vd::is_manning_t(2) = 1, vd::interp_manning_t(2) = 1, vd::ntime_manning(2) = 2;
    vd::ton_manning_t(2, 1) = 0.0, vd::manning_t(2, 1) = 0.03;
    vd::ton_manning_t(2, 2) = 5.0, vd::manning_t(2, 2) = 0.05;
    for (auto* a : {&vd::xfrictn, &vd::yfrictn, &vd::obstsh, &vd::olf_couple_length,
                    &vd::olf_couple_dispersivity, &vd::heat_couple_length, &vd::albedo_dry, &vd::albedo_sat})
        put(*a, 2, 0.0);
    vd::xfrictn(1) = 0.02, vd::yfrictn(1) = 0.025, vd::obstsh(1) = 0.001, vd::obstsh(2) = 0.002;
    // A coupling length is given just for scheme 1, where surface and subsurface have separate
    // unknowns; with shared nodes it stays 0.
    if (spec.overland == 1) vd::olf_couple_length(1) = 0.01, vd::olf_couple_length(2) = 0.02;
    vd::timefrictionscaleinterp = true;
    vd::timefrictionscale.allocate(2);
    // Both the general friction scale and the table for element 1 run from factor 1 at time 0 to
    // 0.5 at time 1.
    const double t[2] = {0.0, 1.0}, v[2] = {1.0, 0.5};
    vd::timefrictionscale(1).init2(2, t, v);
    vd::total_tvfriction = 1;
    vd::tvfriction.allocate(1);
    vd::tvfriction(1).nelem = 1;
    vd::tvfriction(1).elements.allocate(1);
    vd::tvfriction(1).elements(1) = 1;
    vd::tvfriction(1).table.init2(2, t, v);
    vd::rillstoragebyelement = true;
    vd::rillsh.allocate(vd::ne2d);
    for (int i = 1; i <= vd::ne2d; ++i) vd::rillsh(i) = 0.001 * i;
    put(vd::inactive_olfe, vd::nolfe, std::uint8_t{0});
    vd::impsurfmask.init(vd::nolfe);
}

// Copies a node list counted from 0 into a link array counted from 1: domain node 1 is nodes[0].
void line_nodes(rt::Array<int>& pmlink, const std::vector<int>& nodes) {
    pmlink.allocate(static_cast<int>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) pmlink(static_cast<int>(i) + 1) = nodes[i];
}

// Joins consecutive nodes by two-node segments, so n nodes give n - 1 of them: nodes 7, 8, 9 give
// (7, 8) and (8, 9). The list must not be empty, or the count would be -1. Incidences are
// porous-medium node numbers, not positions in the list.
void segments(rt::Array2<int>& in, int& ne, int& nln, const std::vector<int>& nodes) {
    nln = 2;
    ne = static_cast<int>(nodes.size()) - 1;
    in.allocate(2, ne);
    for (int e = 1; e <= ne; ++e)
        in(1, e) = nodes[static_cast<std::size_t>(e - 1)], in(2, e) = nodes[static_cast<std::size_t>(e)];
}

// Runs a channel along x on the top sheet, over the nodes with j = 1. Its nodes and segments are
// counted here, and links later assigns the unknowns.
void channel() {
    if (!spec.channel) return;
    vd::channelsexist = true;
    vd::chancplscheme = spec.channel;
    std::vector<int> nodes;
    for (int i = 1; i <= spec.nx; ++i) nodes.push_back(node(i, 1, spec.nz));
    line_nodes(vd::chanpmlink, nodes);
    segments(vd::chanin, vd::channe, vd::channln, nodes);
    const int n = static_cast<int>(nodes.size());
    if (spec.channel == 1)
        vd::channn = n, vd::channnshared = 0;
    else
        vd::channn = 0, vd::channnshared = n;
    put(vd::chanzonenum, vd::channe, 1);
    vd::channzones = 2;
    // The last segment goes to zone 2 when there are at least two; a channel of one segment stays
    // in zone 1, and both zones are written all the same.
    if (vd::channe >= 2) vd::chanzonenum(vd::channe) = 2;
    put(vd::chantype, 2, 1);
    vd::chantype(1) = 4;
    for (auto* a : {&vd::chanfrictn, &vd::chanrillstor, &vd::chanobstructstor, &vd::chanradius,
                    &vd::chanwidth, &vd::chantrapbankangle, &vd::chanbankheight, &vd::chanstrmbedthick,
                    &vd::chanincisiondepth, &vd::chanweirconstant, &vd::chanstrmbedk})
        put(*a, 2, 0.0);
    vd::chanfrictn(1) = 0.035, vd::chanwidth(2) = 3.0;
    vd::chanstrmbedktv.allocate(2);
    // Incision depths and a streambed conductivity are set just for scheme 1, whose channel nodes
    // have unknowns separate from the porous medium; otherwise they stay 0.
    if (spec.channel == 1) {
        vd::chanincisiondepth(1) = 0.4, vd::chanincisiondepth(2) = 0.8;
        vd::chanstrmbedk(1) = 1e-6;
    }
    put(vd::nchantab, 2, 0);
    for (auto* a : {&vd::chantabd, &vd::chantabaf, &vd::chantabwp, &vd::chantabtw})
        a->allocate(vd::max_tablec, 2);
    // Zone 1 has a section table of two rows, within the capacity max_tablec; zone 2 keeps a row
    // count of 0.
    vd::nchantab(1) = 2;
    vd::chantabd(1, 1) = 0.0, vd::chantabd(2, 1) = 1.0;
    vd::chantabaf(2, 1) = 2.0, vd::chantabwp(2, 1) = 3.0, vd::chantabtw(2, 1) = 2.0;
}

// References to the vr_data variables of one line domain, so that wells and tiles are built by the
// same function. The members are filled by position: the callers must keep this order, as two
// swapped variables of equal type would still compile.
struct Line {
    int& nn;
    int& shared;
    int& scheme;
    rt::Array<int>& pmlink;
    rt::Array2<int>& in;
    int& ne;
    int& nln;
    rt::Array<int>& zonenum;
    int& nzones;
};

// Fills one line domain from its nodes. With more than one piece the list must be made of equal
// runs, one after another, because the run length is the list length divided by pieces.
void line(const Line& d, int scheme, const std::vector<int>& nodes, int pieces = 1) {
    d.scheme = scheme;
    line_nodes(d.pmlink, nodes);
    segments(d.in, d.ne, d.nln, nodes);
    if (pieces > 1) {
        // Equal runs of nodes, one line each: no segment joins the end of one to the start of the next.
        const int run = static_cast<int>(nodes.size()) / pieces;
        // Replaces the single chain that segments made. Two wells of three nodes give 2 * (3 - 1)
        // = 4 segments, joining list entries 1-2, 2-3, 4-5 and 5-6; the single chain would have
        // had a fifth, 3-4, between the wells.
        d.ne = pieces * (run - 1);
        d.in.allocate(2, d.ne);
        int e = 0;
        for (int p = 0; p < pieces; ++p)
            for (int k = 0; k + 1 < run; ++k) {
                ++e;
                d.in(1, e) = nodes[static_cast<std::size_t>(p * run + k)];
                d.in(2, e) = nodes[static_cast<std::size_t>(p * run + k + 1)];
            }
    }
    const int n = static_cast<int>(nodes.size());
    if (scheme == 1)
        d.nn = n, d.shared = 0;
    else
        d.nn = 0, d.shared = n;
    // Sized here, after ne has its final value for one piece or several.
    put(d.zonenum, d.ne, 1);
    d.nzones = 1;
}

void wells_and_tiles() {
    if (spec.well) {
        vd::wellsexist = true;
        std::vector<int> nodes;
        // Each well takes a full column from the bottom sheet to the top, so the columns
        // contribute nz nodes each, as the equal runs in line require.
        for (const auto& [i, j] : spec.well_columns)
            for (int k = 1; k <= spec.nz; ++k) nodes.push_back(node(i, j, k));
        line({vd::wellnn, vd::wellnnshared, vd::wellcplscheme, vd::wellpmlink, vd::wellin, vd::wellne,
              vd::wellnln, vd::wellzonenum, vd::wellnzones},
             spec.well, nodes, static_cast<int>(spec.well_columns.size()));
        for (auto* a : {&vd::wellscreenradius, &vd::wellcasingradius, &vd::wellcplcond, &vd::wellcpllngth,
                        &vd::wellcpldispersivity, &vd::wellfrictn, &vd::wellhwcoeff, &vd::wellminhead})
            put(*a, 1, 0.0);
        vd::wellscreenradius(1) = 0.1, vd::wellhwfactor = 1.318, vd::wellhwcoeff(1) = 120.0;
        put(vd::wellinfilled, 1, std::uint8_t{1});
        put(vd::wellinfilledzone, 1, 1);
        put(vd::welltype, 1, 2);
        vd::num_well_elem = 2;
        vd::jq_elem.allocate(2);
        vd::jq_elem(1) = 1, vd::jq_elem(2) = 2;
    }
    if (spec.tile) {
        vd::tilesexist = true;
        std::vector<int> nodes;
        // The tile runs along x on the bottom sheet at j = ny, on the side opposite the channel,
        // which lies at j = 1 on the top sheet.
        for (int i = 1; i <= spec.nx; ++i) nodes.push_back(node(i, spec.ny, 1));
        line({vd::tilenn, vd::tilennshared, vd::tilecplscheme, vd::tilepmlink, vd::tilein, vd::tilene,
              vd::tilenln, vd::tilezonenum, vd::tilenzones},
             spec.tile, nodes);
        for (auto* a : {&vd::tilescreenradius, &vd::tilecasingradius, &vd::tilecplcond, &vd::tilecpllngth,
                        &vd::tilefrictn, &vd::tilehwcoeff, &vd::tileminhead})
            put(*a, 1, 0.0);
        vd::tilescreenradius(1) = 0.05, vd::tilecplcond(1) = 0.5, vd::tilehwfactor = 1.0;
        put(vd::tileinfilled, 1, std::uint8_t{0});
        put(vd::tileinfilledzone, 1, 0);
        put(vd::tiletype, 1, 1);
        vd::num_tile_elem = 1;
        vd::jq_elem.allocate(1);
        vd::jq_elem(1) = 3;
    }
}

// Fills one whole node sheet with a fracture. add_fracture has checked that the sheet lies inside
// the mesh, so there is an element layer on either side of it.
void fracture() {
    if (!spec.fracture) return;
    vd::fractures = true;
    vd::frac_scheme = spec.fracture;
    const int n2 = spec.nx * spec.ny;
    vd::link_frac2pm.allocate(n2);
    // The fracture lies on node sheet s: the top faces of element layer s - 1.
    const int below = (spec.fracture_sheet - 2) * vd::ne2d;
    // For sheet 2 of a block mesh with 3 by 2 nodes to a sheet, the fracture nodes are 7 to 12 and
    // below is 0: elements 1 and 2 lie under the fracture, 3 and 4 over it.
    for (int i = 1; i <= n2; ++i) vd::link_frac2pm(i) = (spec.fracture_sheet - 1) * n2 + i;
    if (spec.fracture == 1)
        vd::nnfrac = n2, vd::nnfrac_shared = 0;
    else
        vd::nnfrac = 0, vd::nnfrac_shared = n2;
    vd::fracnln = vd::nln / 2;
    vd::nfe = vd::ne2d;
    vd::inf.allocate(vd::fracnln, vd::nfe);
    vd::ifrac_id_elem.allocate(vd::nfe);
    vd::ifrac_3d_elem_map.allocate(vd::nfe, 2);
    vd::ap.allocate(vd::nfe);
    for (int i = 1; i <= vd::nfe; ++i) {
        // The second half of the lower element's incidences is its top face, which is the fracture
        // face, in porous-medium node numbers.
        for (int a = 1; a <= vd::fracnln; ++a) vd::inf(a, i) = vd::in(a + vd::fracnln, below + i);
        vd::ifrac_id_elem(i) = 1;
        // Column 1 names the element under the fracture and column 2 the one over it, one layer
        // further on.
        vd::ifrac_3d_elem_map(i, 1) = below + i, vd::ifrac_3d_elem_map(i, 2) = below + i + vd::ne2d;
        vd::ap(i) = 1e-4 * i;
    }
    vd::nfrac_id = 1;
    put(vd::stfrac, 1, 1e-6);
    put(vd::frack, 1, 8.0e5);
    put(vd::fzpor, 1, 1.0);
    put(vd::fracyes, 1, std::uint8_t{1});
    // The coupling arrays are allocated just for scheme 1; for shared nodes this function leaves
    // them alone.
    if (spec.fracture == 1) {
        put(vd::frac_couple_length, 1, 0.01);
        put(vd::frac_couple_k, 1, 1e-5);
    }
    for (auto* a : {&vd::x1_, &vd::x2_, &vd::x3_}) put(*a, vd::nfe, 0.5);
    vd::frack_depth_table = true;
    vd::nfk_table = 2;
    vd::fk_depth.allocate(2);
    vd::fk_value.allocate(2);
    vd::fk_depth(2) = 10.0, vd::fk_value(1) = 1e-4, vd::fk_value(2) = 1e-6;
    // The flag has its final value because zones ran before. In an unsaturated model the fracture
    // gets tables of a single row and no row for relative permeability.
    if (!vd::saturated) {
        vd::conarea = true;
        put(vd::fprops_unsat_type, 1, 2);
        put(vd::npstab_sizef, 1, 1);
        put(vd::nsktab_sizef, 1, 0);
        put(vd::ncarea_sizef, 1, 1);
        for (auto* a : {&vd::pstab_pwf, &vd::pstab_swf, &vd::sktab_swf, &vd::sktab_krwf, &vd::patab_pwf,
                        &vd::patab_caf})
            a->allocate(vd::max_tablef, 1);
        vd::pstab_pwf(1, 1) = -1.0, vd::pstab_swf(1, 1) = 0.3, vd::patab_pwf(1, 1) = -2.0,
                         vd::patab_caf(1, 1) = 0.4;
    }
}

// Places the wall on the vertical column of nodes at i = 1, j = 1, one wall node to a sheet.
// Without leakage just the links are set, and the function returns before the property arrays.
void wall() {
    if (!spec.wall) return;
    vd::cutoffwallpm = true;
    vd::usewallleakage = spec.wall_leakage;
    vd::numwallnodepm = spec.nz;
    vd::wallelemidmaxpm = 2;
    vd::linkwallnodepm.allocate(spec.nz);
    vd::linkpmwallelem.allocate(vd::ne);
    vd::linkpmwallnode.allocate(vd::nn, 2);
    // Odd elements get wall element 1 and even ones 2, which is why wallelemidmaxpm is 2.
    for (int e = 1; e <= vd::ne; ++e) vd::linkpmwallelem(e) = e % 2 ? 1 : 2;
    for (int k = 1; k <= spec.nz; ++k) {
        const int n = node(1, 1, k);
        vd::linkwallnodepm(k) = n;
        vd::linkpmwallnode(n, 1) = n;
        // The final number depends on the unknowns of all the other domains, which links counts
        // after this function has run.
        vd::linkpmwallnode(n, 2) = -k;  // replaced by the duplicate unknown once the count is known
    }
    if (!spec.wall_leakage) return;
    put(vd::wallssa, spec.nz, 0.5);
    put(vd::wallk, vd::ne, 1e-9);
    put(vd::wallthickness, vd::ne, 0.3);
    if (!vd::saturated) {
        put(vd::wallpstabsize, vd::nzones_prop, 1);
        put(vd::wallsktabsize, vd::nzones_prop, 1);
        for (auto* a : {&vd::wallpstabp, &vd::wallpstabs, &vd::wallsktabs, &vd::wallsktabk})
            a->allocate(vd::max_table, vd::nzones_prop);
        vd::wallpstabp(1, 1) = -1.0, vd::wallpstabs(1, 1) = 0.5;
    }
    vd::tvwallkcount = 1;
    vd::tvwallk.allocate(1);
    const double t[2] = {0.0, 2.0}, v[2] = {1e-9, 1e-10};
    vd::tvwallk(1).init2(2, t, v);
    // Start positions in tvwallkelem, with one extra entry to close the last run: 1 and 3 mean
    // that table 1 covers entries 1 and 2, the first and the last element of the mesh.
    vd::tvwallkelemptr.allocate(2);
    vd::tvwallkelemptr(1) = 1, vd::tvwallkelemptr(2) = 3;
    vd::tvwallkelem.allocate(2);
    vd::tvwallkelem(1) = 1, vd::tvwallkelem(2) = vd::ne;
    vd::numwallleakageoutput = 1;
    vd::wallleakageoutput.allocate(1);
    vd::wallleakageoutput(1).init("wall set");
    vd::wallleakageoutput(1).pushback(1);
    vd::wallleakageoutput(1).pushback(2);
}

// The unknown of each domain node in the link arrays from porous-medium nodes, in the numbering
// of the reader: own unknowns of a block follow the blocks before it; shared nodes name their
// porous-medium node.
void links() {
    // The last unknown number handed out so far. Porous-medium nodes come first, then the dual
    // nodes; taking the maximum with 0 keeps a negative count from shifting the rest.
    int next = vd::nn + std::max(vd::nndual, 0);
    // Builds the map from porous-medium node to domain unknown, with 0 where the domain has no
    // node. With 12 porous-medium nodes and no dual continuum, an overland domain with 6 nodes of
    // its own gets unknowns 13 to 18, and the next block starts at 19. A shared domain maps nodes
    // to themselves and leaves next unchanged.
    auto link = [&](bool present, int own, const rt::Array<int>& tolist, rt::Array<int>& pm2) {
        if (!present) return;
        pm2.allocate(vd::nn);
        pm2.fill(0);
        for (int i = 1; i <= static_cast<int>(tolist.size()); ++i)
            pm2(tolist(i)) = own > 0 ? next + i : tolist(i);
        next += std::max(own, 0);
    };
    if (spec.dual) {
        vd::link_pm2d.allocate(vd::nn);
        for (int i = 1; i <= vd::nn; ++i) vd::link_pm2d(i) = vd::nn + i;
    }
    // The order of these calls is the numbering itself: overland, fracture, channel, well, tile.
    // Changing it would renumber the unknowns of the later domains.
    link(spec.overland != 0, vd::nnolf, vd::link_olf2pm, vd::link_pm2olf);
    link(spec.fracture != 0, vd::nnfrac, vd::link_frac2pm, vd::link_pm2frac);
    link(spec.channel != 0, vd::channn, vd::chanpmlink, vd::pmchanlink);
    link(spec.well != 0, vd::wellnn, vd::wellpmlink, vd::pmwelllink);
    link(spec.tile != 0, vd::tilenn, vd::tilepmlink, vd::pmtilelink);
    // The duplicate wall unknowns come after all the domains: wall node k gets next + k in place
    // of the negative mark that wall left.
    if (spec.wall)
        for (int k = 1; k <= spec.nz; ++k) vd::linkpmwallnode(vd::linkwallnodepm(k), 2) = next + k;
    // One old head per unknown, the wall duplicates included. The values differ from one unknown
    // to the next, such as 102 for unknown 4, so a shift in numbering would show.
    vd::hold.allocate(next + (spec.wall ? vd::numwallnodepm : 0));
    for (int i = 1; i <= vd::hold.size(); ++i) vd::hold(i) = 100.0 + 0.5 * i;
}

// Writes the array sizes as text, one to a line in the order arraymaxsizes lists them. The
// capacities must be set by then, so it runs after the model is built.
void write_sizes() {
    std::ofstream f(rt::rtrim(vd::prefix) + "o.siz");
    for (const int* v : arraymaxsizes()) f << "  " << *v << "\n";
}

}  // namespace

void block_model(int nx, int ny, int nz) {
    mesh(nx, ny, nz, false);
}
void prism_model(int nx, int ny, int nz) {
    mesh(nx, ny, nz, true);
}
// Types 1, 2 and 3 are the ones zones has data for; another number is stored as the type but gets
// no parameters.
void unsaturated_zones(const std::vector<int>& types) {
    spec.unsat = types;
}
void add_overland(int scheme) {
    spec.overland = scheme;
}
void add_channel(int scheme) {
    spec.channel = scheme;
}
// Uses the columns held in spec, which is a single well at (1, 1) unless add_wells chose others.
void add_well(int scheme) {
    spec.well = scheme;
}
// The columns are (i, j) node positions counted from 1 and replace the earlier ones rather than
// adding to them.
void add_wells(int scheme, const std::vector<std::pair<int, int>>& columns) {
    spec.well = scheme;
    spec.well_columns = columns;
}
void add_tile(int scheme) {
    spec.tile = scheme;
}
void add_fracture(int scheme, int sheet) {
    // Sheet 1 and sheet nz are refused, as they have elements on one side only: with nz = 3 just
    // sheet 2 is allowed, and nz = 2 allows none. The upper bound is checked once a mesh exists.
    // The check comes before spec is changed.
    if (sheet < 2 || (spec.nz > 0 && sheet > spec.nz - 1))
        throw std::invalid_argument("add_fracture: the fracture needs a sheet of elements on either side");
    spec.fracture = scheme;
    spec.fracture_sheet = sheet;
}
void add_dual_continuum() {
    spec.dual = true;
}
void add_cutoff_wall(bool leakage) {
    spec.wall = true, spec.wall_leakage = leakage;
}
void elementwise_properties(bool kxterms) {
    spec.elementwise = true;
    // Goes straight into vr_data and not into spec, so mesh does not reset it. It takes effect in
    // zones, together with the element-wise flag.
    vd::kxterms = kxterms;
}

// Turns spec into model arrays. zones must come first, as dual, fracture and wall read its zone
// count or saturated flag; links must come last, as it needs the node counts and link arrays of
// all the domains.
void finish_model() {
    zones();
    dual();
    overland();
    channel();
    wells_and_tiles();
    fracture();
    wall();
    links();
}

// Writes the state as it stands in vr_data, under the name in vr_data::prefix, so the prefix must
// be set and finish_model must have run.
void write_model_files() {
    write_sizes();
    pmmeshfiles(modelarchive::Direction::write);
    generalmodelfile::general_model_file(modelarchive::Direction::write);
    // Section 5 reads the boundary conditions from their own text file: a model without any gets
    // an empty one (a test that needs conditions writes its file after this).
    writebcfileforprefix(rt::rtrim(vd::prefix), BcFile{});
}

void write_model() {
    finish_model();
    write_model_files();
}

// Splits a file into its records, each a 4-byte length, the bytes and a second 4-byte length. A
// file that cannot be opened gives an empty list, and fewer than four bytes left at the end are
// ignored. The closing length is skipped without being compared.
std::vector<std::string> read_records(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p + 4 <= s.size()) {
        std::int32_t n = 0;
        std::memcpy(&n, s.data() + p, 4);
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        // A record of 8 bytes needs 16 in the file; one that runs past the end throws.
        if (n < 0 || p + 8 + static_cast<std::size_t>(n) > s.size())
            throw std::runtime_error("bad record in " + file);
        out.push_back(s.substr(p + 4, static_cast<std::size_t>(n)));
        p += 8 + static_cast<std::size_t>(n);
    }
    return out;
}

// Counterpart of read_records: replaces the file and puts the length before and after each record,
// in the byte order of the machine. A record must be short enough for its length to fit in 32
// bits.
void write_records(const std::string& file, const std::vector<std::string>& records) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (const auto& r : records) {
        const auto n = static_cast<std::int32_t>(r.size());
        f.write(reinterpret_cast<const char*>(&n), 4);
        f.write(r.data(), static_cast<std::streamsize>(r.size()));
        f.write(reinterpret_cast<const char*>(&n), 4);
    }
}

// Atmospheric forcing of the surface energy balance.
namespace {

// Makes a series of one entry that holds v from time 0 to 1e30, in effect constant over a run.
void held_series(int& count, rt::Array<double>& value, rt::Array<double>& ton, rt::Array<double>& toff,
                 double v) {
    count = 1;
    value.allocate(1), ton.allocate(1), toff.allocate(1);
    value(1) = v, ton(1) = 0.0, toff(1) = 1.0e30;
}

}  // namespace

// Gives each forcing quantity one constant value. Call it after finish_model when the model has an
// overland domain: overland sets the zone count read here and fills both albedo arrays with zeros,
// which would wipe out values given earlier.
void atmospheric_forcing(const AtmosphereForcing& f) {
    vd::atmospheric_bc = true;
    vd::input_type_t_a = vd::input_type_v_wind = vd::input_type_jsn = true;
    held_series(vd::ntime_t_a, vd::t_a, vd::ton_t_a, vd::toff_t_a, f.air_temperature);
    held_series(vd::ntime_rho_a, vd::rho_a, vd::ton_rho_a, vd::toff_rho_a, f.air_density);
    held_series(vd::ntime_p_a, vd::p_a, vd::ton_p_a, vd::toff_p_a, f.air_pressure);
    held_series(vd::ntime_c_a, vd::c_a, vd::ton_c_a, vd::toff_c_a, f.air_heat);
    held_series(vd::ntime_hum_a, vd::hum_a, vd::ton_hum_a, vd::toff_hum_a, f.humidity);
    held_series(vd::ntime_v_wind, vd::v_wind, vd::ton_v_wind, vd::toff_v_wind, f.wind);
    held_series(vd::ntime_lat_vap, vd::lat_vap, vd::ton_lat_vap, vd::toff_lat_vap, f.latent_heat);
    held_series(vd::ntime_suct, vd::suct, vd::ton_suct, vd::toff_suct, f.suction);
    held_series(vd::ntime_jsn, vd::jsn, vd::ton_jsn, vd::toff_jsn, f.shortwave);
    vd::ntvjsn = 0;
    held_series(vd::ntime_drag, vd::drag, vd::ton_drag, vd::toff_drag, f.drag);
    vd::user_netlong = f.user_netlong;
    held_series(vd::ntime_netlong, vd::netlong, vd::ton_netlong, vd::toff_netlong, f.netlong);
    held_series(vd::ntime_cloud, vd::cloud, vd::ton_cloud, vd::toff_cloud, f.cloud);
    held_series(vd::ntime_relhum, vd::relhum, vd::ton_relhum, vd::toff_relhum, f.relative_humidity);
    // Without overland zones the albedo arrays still get one entry.
    const int zones = std::max(vd::nzones_oprop, 1);
    put(vd::albedo_dry, zones, f.albedo_dry);
    put(vd::albedo_sat, zones, f.albedo_sat);
    vd::rw = f.rw;
    vd::stefan = f.stefan;
}

}  // namespace tnw::testing
