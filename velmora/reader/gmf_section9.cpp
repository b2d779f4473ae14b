// Section 9 of the general model file: flow result arrays, the arrays of the global sparse
// system, the optional outputs and balances, and the first transport switches.
#include <algorithm>
#include <string>

#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_sections9to12.h"
#include "velmora/reader/gmf_subwriters.h"
#include "velmora/setup/nodal_depth.h"
#include "velmora/solver/precondmod.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::Text;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

// Matrix entries a model's capacity may hold beyond what its mesh can give, per unknown: room for
// a pre-processor that rounds its capacity up by a factor of the node count.
constexpr std::int64_t spare_entries_per_unknown = 128;

// The matrix capacity nja of the array-size file sizes the pattern and the matrix values (12
// bytes an entry here and 8 more while the pattern is built). It is read before the mesh; now
// that every domain is read it is held to the most entries the mesh can give and the spare.
void check_matrix_capacity(const Archive& ar) {
    // On writing, nja already belongs to the live model, so only a value just taken from a file is
    // held to the limit.
    if (!ar.reading()) return;
    // A negative unknown count is taken as zero, so that the spare can't pull the limit below what
    // the mesh gives.
    const std::int64_t unknowns = std::max(vd::nunk, 0);
    const std::int64_t mesh = precondmod::most_matrix_entries();
    // With 1000 unknowns and 27000 mesh entries the limit is 27000 + 128 * 1000 = 155000. The
    // product is formed in 64 bits, since 128 times 20 million unknowns would already overflow a
    // 32-bit int.
    modelarchive::check_bound(ar, vd::nja, mesh + spare_entries_per_unknown * unknowns, "nja",
                              modelarchive::model_file_name("o.siz"),
                              "the " + std::to_string(mesh) + " matrix entries the mesh can give and " +
                                  std::to_string(spare_entries_per_unknown) + " per unknown for " +
                                  std::to_string(unknowns) + " unknowns");
}

// Makes no rec call of its own: it hands each array to ensure with the size that the mesh counts
// and switches already read imply. The switches for Peclet numbers, cut-off walls and the dual
// continuum must therefore hold their final values before this runs.
void flow_result_arrays(Archive& ar) {
    if (vd::output_peclet) {
        for (auto* a : {&vd::pecx, &vd::pecy, &vd::pecz, &vd::pecx2, &vd::pecy2, &vd::pecz2})
            ensure(ar, *a, vd::ne, "element peclet number");
    }
    ensure(ar, vd::satpm, vd::ne, "elemental saturation arrays");
    ensure(ar, vd::satpm_old, vd::ne, "elemental saturation arrays");
    // With cutoffwallpm on, nodal saturations are held per unknown instead of per node. The
    // current and the old array share this size, so change both together.
    const int nsat = vd::cutoffwallpm ? vd::nunk : vd::nn;
    ensure(ar, vd::satpm_nod, nsat, "nodal saturation arrays");
    ensure(ar, vd::satpm_nod_old, nsat, "nodal saturation arrays");
    ensure(ar, vd::elemental_3d_volume_voids, vd::ne, "Elemental 3D fluid volume");
    ensure(ar, vd::elemental_3d_volume, vd::ne, "Elemental 3D fluid volume");
    ensure(ar, vd::nodal_3d_volume_voids, vd::nn, "Nodal 3D fluid volume");
    ensure(ar, vd::nodal_3d_volume, vd::nn, "Nodal 3D fluid volume");
    ensure(ar, vd::volwatercontentpm, vd::nn, "volumetric water content array");
    // Dual arrays follow two sizes: nndual for values held at dual nodes and ne for values held by
    // element, since the dual continuum uses the same elements as the porous medium.
    if (vd::dual_continuum) {
        ensure(ar, vd::volwatercontentdual, vd::nndual, "volumetric water content array");
        for (auto* a : {&vd::vxd, &vd::vyd, &vd::vzd})
            ensure(ar, *a, vd::ne, "dual continuum element darcy flux arrays");
        const char* l = "dual continuum element and nodal saturation arrays";
        ensure(ar, vd::satpmd, vd::ne, l);
        ensure(ar, vd::satpmd_old, vd::ne, l);
        ensure(ar, vd::satpmd_nod, vd::nndual, l);
        ensure(ar, vd::satpmd_nod_old, vd::nndual, l);
    }
    // The extra entry closes the last row: in compressed row storage, row i runs from ia(i) to
    // ia(i + 1) - 1, so nunk rows need nunk + 1 pointers.
    ensure(ar, vd::ia, vd::nunk + 1, "iaja arrays");
    // Must stay ahead of ja and r, because both take their size from nja and an excessive capacity
    // has to be caught before it is used for them.
    check_matrix_capacity(ar);
    ensure(ar, vd::ja, vd::nja, "iaja arrays");
    ensure(ar, vd::iadpiv, vd::nunk, "iaja arrays");
    ensure(ar, vd::lorder, vd::nunk, "convergence tolerance array");
    ensure(ar, vd::r, vd::nja, "Solver arrays");
    ensure(ar, vd::gb, vd::nunk, "Solver arrays");
    ensure(ar, vd::cumulative_gb, vd::nunk, "Solver arrays");
}

void csv_outputs(Archive& ar) {
    // The count is checked before it sizes anything. The 40 stands for the characters of the name,
    // and the three records for the directory length, the node count and the time count that
    // follow it for each output.
    ar.rec(vd::numcsvheadoutput);
    modelarchive::check_count(ar, vd::numcsvheadoutput, 0, 40 + 3 * modelarchive::min_record,
                              "CSV head output count");
    if (vd::numcsvheadoutput > 0) {
        // On writing, the array already holds the outputs, and allocating it again would put the
        // loop below on fresh elements.
        if (ar.reading())
            check_alloc(vd::csvheadoutput.allocate(vd::numcsvheadoutput), "CSV head output array");
        for (auto& o : vd::csvheadoutput) {
            ar.rec(Text{o.name, 40});
            // An output written in the current directory is stored without a directory record.
            int len = ar.writing() && o.outdir != "." ? static_cast<int>(o.outdir.size()) : 0;
            // Reading starts from 0 and takes the stored length here, because the next record
            // can't be read without it. A directory "results" is written as 7 and then its seven
            // characters; "." is written as 0 with no text record.
            ar.rec(len);
            if (len > 0) {
                ar.rec(Text{o.outdir, len});
                if (ar.reading()) utilsmod::ensuredirectoryexists(o.outdir);
            } else if (ar.reading()) {
                // Completes the round trip for length 0. An empty directory name is also written
                // as 0, so it comes back as "." too.
                o.outdir = ".";
            }
            // The stored count comes from the array itself on writing, so the two can't disagree.
            // On reading it starts at 0, is filled by the record, and is checked before it sizes
            // the array.
            int nnodes = ar.writing() ? static_cast<int>(o.nodes.size()) : 0;
            ar.rec(nnodes);
            modelarchive::check_count(ar, nnodes, 0, 4, "Nodes of CSV head output " + o.name);
            ensure(ar, o.nodes, nnodes, "CSV head output nodes array");
            ar.rec(o.nodes);
            // Same pattern as for the nodes, with 8 bytes an entry for the times instead of 4.
            int ntimes = ar.writing() ? static_cast<int>(o.times.size()) : 0;
            ar.rec(ntimes);
            modelarchive::check_count(ar, ntimes, 0, 8, "Times of CSV head output " + o.name);
            ensure(ar, o.times, ntimes, "CSV head output times array");
            ar.rec(o.times);
        }
    }
    ar.rec(vd::numcsvfluxoutput);
    modelarchive::check_count(ar, vd::numcsvfluxoutput, 0, modelarchive::min_record, "CSV flux output count");
    if (vd::numcsvfluxoutput > 0) {
        if (ar.reading())
            check_alloc(vd::csvfluxoutput.allocate(vd::numcsvfluxoutput), "CSV flux output nodes array");
        // Each flux output describes its own records through object, so the layout of one entry
        // isn't visible here; only the count and the order of the entries are set in this
        // function.
        for (auto& l : vd::csvfluxoutput) ar.object(l);
    }
}

// A list that is switched off takes one record, the switch. Its count and array are then left as
// they were, so callers must test the switch before they use either.
void node_list(Archive& ar, bool& on, int& n, rt::Array<int>& list, const char* label) {
    ar.rec(on);
    if (!on) return;
    ar.rec(n);
    modelarchive::check_count(ar, n, 0, 4, label);
    ensure(ar, list, n, label);
    ar.rec(list);
}

// Element of the classification mesh with its nodes: the split tetrahedra or the mesh elements.
bool element_in_slices(int e, bool tets, int words) {
    using bitarraymod::ConstBitWords;
    const int nodes = tets ? 4 : vd::nln;
    // Both flags outlive the slice loop, and both loops stop as soon as the two are set, since
    // further nodes can't change the result.
    bool a = false, c = false;
    for (int s = 1; s <= vd::n_fvol && !(a && c); ++s) {
        ConstBitWords act(vd::fluid_slice_active.column(s), words);
        ConstBitWords con(vd::fluid_slice_contributing.column(s), words);
        for (int k = 1; k <= nodes && !(a && c); ++k) {
            const int n = tets ? vd::intet(k, e) : vd::in(k, e);
            // The bit sets cover nodes 1 to nn only, so any other number in the connectivity is
            // passed over before it can index outside them.
            if (n < 1 || n > vd::nn) continue;
            // A node set in both bit sets of a slice counts as active there, because the
            // contributing set is looked at only when the active test fails.
            if (bitarraymod::bitarraytest(act, n))
                a = true;
            else if (bitarraymod::bitarraytest(con, n))
                c = true;
        }
    }
    return a && c;
}

// Moves one node set of slice s, a record for the count and one for each node. On reading it also
// sets the matching bits, so the list and the bit set describe the same nodes; on writing the bits
// are left alone.
void slice_nodes(Archive& ar, int s, int& count, rt::Array2<int>& list, rt::Array2<std::int32_t>& bits,
                 int words, const char* what) {
    ar.rec(count);
    // The list has room for max_nmslice_nodes nodes per slice, and the bit set for nn nodes.
    modelarchive::check_range(count, 0, vd::max_nmslice_nodes, what, gen_file);
    for (int k = 1; k <= count; ++k) {
        ar.rec(list(s, k));
        if (ar.reading()) {
            // The check has to precede the bit set, since a number above nn would address a word
            // outside this slice's column.
            modelarchive::check_range(list(s, k), 1, vd::nn, "Flux volume slice node", gen_file);
            bitarraymod::bitarrayset2(bitarraymod::BitWords(bits.column(s), words), list(s, k));
        }
    }
}

void flux_volume_slices(Archive& ar) {
    ar.rec(vd::flux_volume_calc);
    if (!vd::flux_volume_calc) return;
    ar.rec(vd::n_fvol);
    // Every slice holds its name and at least seven records (two switches, two layers, two counts).
    modelarchive::check_count(ar, vd::n_fvol, 0, 40 + 7 * modelarchive::min_record,
                              "Flux volume slice count");
    const int nf = vd::n_fvol, mx = vd::max_nmslice_nodes;
    const char* l = "flux volume arrays";
    ensure(ar, vd::fvol_node_is, vd::nn, l);
    ensure(ar, vd::fvol_name, nf, l);
    ensure(ar, vd::fvolbylayer, nf, l);
    ensure(ar, vd::fvolbysheet, nf, l);
    ensure(ar, vd::fvollayers, nf, 2, l);
    ensure(ar, vd::nfvol_anodes, nf, l);
    ensure(ar, vd::j_fvola, nf, mx, l);
    ensure(ar, vd::nfvol_cnodes, nf, l);
    ensure(ar, vd::j_fvolc, nf, mx, l);
    ensure(ar, vd::ifslice, nf, l);
    ensure(ar, vd::fluid_slice_mat, nf, 7, "slice flux arrays for flow");
    ensure(ar, vd::fluid_slice_mat_neg, nf, 7, "slice flux arrays for flow");
    // This word count is the first dimension of both bit arrays, with one column per slice. The
    // same value goes to every view of a column, so the views and the storage agree.
    const int words = bitarraymod::bitarraysize(vd::nn);
    ensure(ar, vd::fluid_slice_active, words, nf, "slice flux active and contributing arrays");
    ensure(ar, vd::fluid_slice_contributing, words, nf, "slice flux active and contributing arrays");
    for (int s = 1; s <= nf; ++s) {
        ar.rec(Text{vd::fvol_name(s), 40});
        // The flags are stored as numbers but travel as logicals. Assigning the bool back turns
        // any nonzero value into 1, on writing as well as on reading.
        bool bylayer = vd::fvolbylayer(s) != 0, bysheet = vd::fvolbysheet(s) != 0;
        ar.rec(bylayer);
        ar.rec(bysheet);
        vd::fvolbylayer(s) = bylayer;
        vd::fvolbysheet(s) = bysheet;
        ar.rec(vd::fvollayers(s, 1));
        ar.rec(vd::fvollayers(s, 2));
        // The active set comes before the contributing set in the file; swapping the calls would
        // exchange the two sets without changing the record types.
        slice_nodes(ar, s, vd::nfvol_anodes(s), vd::j_fvola, vd::fluid_slice_active, words,
                    "Active node count of a flux volume slice");
        slice_nodes(ar, s, vd::nfvol_cnodes(s), vd::j_fvolc, vd::fluid_slice_contributing, words,
                    "Contributing node count of a flux volume slice");
    }
    // One slice by layer or by sheet is enough to size the layer arrays for all slices. With three
    // slices, one of them by sheet, and nz = 10, both arrays are 3 by 10.
    const bool layered =
        std::any_of(vd::fvolbylayer.begin(), vd::fvolbylayer.end(), [](auto b) { return b != 0; }) ||
        std::any_of(vd::fvolbysheet.begin(), vd::fvolbysheet.end(), [](auto b) { return b != 0; });
    if (layered) {
        ensure(ar, vd::fluid_slice_layer_pm, nf, vd::nz, "Porous media slice flux by sheet/layer arrays");
        ensure(ar, vd::fluid_slice_layer_pm_neg, nf, vd::nz, "Porous media slice flux by sheet/layer arrays");
    }
    // The element flags below have no records. They are derived once every slice has been read,
    // because the test for an element walks the bit columns of all slices.
    if (!ar.reading()) return;
    // When the mesh is split into tetrahedra but isn't itself a tetrahedral mesh, the flags are
    // numbered by split tetrahedron, 1 to netet, and otherwise by mesh element. Code that indexes
    // fvolelems must make the same choice.
    const bool tets = vd::tetra && !vd::tetramesh;
    const int nelem = tets ? vd::netet : vd::ne;
    check_alloc(vd::fvolelems.allocate(nelem), "slice flux element array");
    for (int e = 1; e <= nelem; ++e) vd::fvolelems(e) = element_in_slices(e, tets, words);
}

// Handles only the maximum and the table size; the entries follow later, after all four maxima.
// For 5 zones and a maximum of 200, the check allows for 5 * 200 = 1000 entry records.
void zone_list(Archive& ar, int& max, rt::Array2<int>& list, const char* label) {
    ar.rec(max);
    // Every zone holds the full maximum of entry records.
    modelarchive::check_count(ar, max, 0, modelarchive::min_record * std::max(vd::nzones_oprop, 0), label);
    ensure(ar, list, vd::nzones_oprop, max, label);
}

void zoned_flow_mass_balance(Archive& ar) {
    ar.rec(vd::zoned_flow_mass_balance);
    if (!vd::zoned_flow_mass_balance) return;
    const int nz = vd::nzones_oprop;
    for (auto* a : {&vd::n_elem_zoned_mbal, &vd::n_node_zoned_mbal, &vd::n_sur_elem_zoned_mbal,
                    &vd::n_sur_node_zoned_mbal})
        ensure(ar, *a, nz, "zoned flow mass balance arrays");
    ensure(ar, vd::ifzbal, nz, "zoned flow mass balance arrays");
    for (int z = 1; z <= nz; ++z) {
        ar.rec(vd::n_elem_zoned_mbal(z));
        ar.rec(vd::n_node_zoned_mbal(z));
        ar.rec(vd::n_sur_elem_zoned_mbal(z));
        ar.rec(vd::n_sur_node_zoned_mbal(z));
    }
    zone_list(ar, vd::max_elem_zoned_mbal, vd::elem_zoned_mbal, "elem_zoned_mbal array");
    zone_list(ar, vd::max_node_zoned_mbal, vd::node_zoned_mbal, "node_zoned_mbal array");
    zone_list(ar, vd::max_sur_elem_zoned_mbal, vd::sur_elem_zoned_mbal, "sur_elem_zoned_mbal array");
    zone_list(ar, vd::max_sur_node_zoned_mbal, vd::sur_node_zoned_mbal, "sur_node_zoned_mbal array");
    // Every zone has the full maximum number of entry records, whatever its own count.
    for (int z = 1; z <= nz; ++z) {
        // The four tables are interleaved by zone, so all maxima must be known before the first
        // entry. With a maximum of 3, a zone with one element still has three element records, and
        // skipping the unused ones would shift everything after them.
        for (int j = 1; j <= vd::max_elem_zoned_mbal; ++j) ar.rec(vd::elem_zoned_mbal(z, j));
        for (int j = 1; j <= vd::max_node_zoned_mbal; ++j) ar.rec(vd::node_zoned_mbal(z, j));
        for (int j = 1; j <= vd::max_sur_elem_zoned_mbal; ++j) ar.rec(vd::sur_elem_zoned_mbal(z, j));
        for (int j = 1; j <= vd::max_sur_node_zoned_mbal; ++j) ar.rec(vd::sur_node_zoned_mbal(z, j));
    }
    // Precipitation is held as one value per zone, while the other terms are also split over nz
    // layers or sheets.
    ensure(ar, vd::zoned_mbal_precip, nz, "zoned flow mass balance arrays");
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg})
        ensure(ar, *a, nz, vd::nz, "zoned flow mass balance arrays");
}

void soil_water_balance(Archive& ar) {
    ar.rec(vd::soil_water_balance);
    if (vd::soil_water_balance) {
        ar.rec(vd::swb_ndepths);
        modelarchive::check_count(ar, vd::swb_ndepths, 0, 8, "Soil water balance depth count");
        ensure(ar, vd::swb_depths, vd::swb_ndepths, "soil water balance depths array");
        ar.rec(vd::swb_depths);
        if (ar.reading()) eval_nodal_depth();
    }
    // Stands outside the branch, so it also runs with the balance off; swb_ndepths then has the
    // value it had before this call.
    ensure(ar, vd::stor_depth, vd::swb_ndepths, "soil water balance stor_depth array");
}

void first_transport_switches(Archive& ar) {
    // Without transport the block has no records in either direction. A reading run still sets
    // kwrithc to 0, so that no earlier value stays in force.
    if (!vd::transport) {
        if (ar.reading()) vd::kwrithc = 0;
        return;
    }
    ar.rec(vd::massbalc);
    ar.rec(vd::xterms);
    ar.rec(vd::cvolume);
    ar.rec(vd::zero_advflux_in);
    ar.rec(vd::c_cutoff);
    ar.rec(vd::c_cutoff_thresh);
    ar.rec(vd::c_cutoff_zero);
    ar.rec(vd::c_cutoff_u);
    ar.rec(vd::c_cutoff_thresh_u);
    ar.rec(vd::reactive_transport);
    // These two values share one record, unlike the switches above; splitting them would change
    // the file layout.
    ar.rec(vd::kwrithc, vd::kpmasbc);
}

}  // namespace

// The order of these calls is the order of the records in the file. Both directions pass through
// the same sequence, so a step that is moved or added changes the layout for reader and writer
// alike.
void section9(Archive& ar) {
    flow_result_arrays(ar);
    csv_outputs(ar);
    node_list(ar, vd::outfc, vd::noutfc, vd::ioutfc, "Output node list array ");
    node_list(ar, vd::boutfc, vd::nboutfc, vd::iboutfc, "BINARY output node list array ");
    node_list(ar, vd::outfsg, vd::noutfsg, vd::ioutfsg, "SW/GW Output node list array ");
    flux_volume_slices(ar);
    zoned_flow_mass_balance(ar);
    soil_water_balance(ar);
    ar.rec(vd::exchange_for_olf_zones);
    if (vd::exchange_for_olf_zones)
        ensure(ar, vd::exchange_fluid_olfz, vd::nzones_oprop, "Fluid exchange for olf zones array");
    // Here the two directions use different code: reading calls the routines of the subsystems
    // that own the data, and writing calls their counterparts in subwriters. Both must keep the
    // order overland sets, channel sets, fluid volumes, and a layout change on one side needs the
    // same change on the other.
    if (ar.reading()) {
        vd::readexchfluxnodes(vd::excholfnodes, vd::excholfnodessize);
        vd::readexchfluxnodes(vd::exchchannodes, vd::exchchannodessize);
        fluidvolumemod::initfluidvolume();
    } else {
        subwriters::exchfluxnodes();
        subwriters::fluidvolume();
    }
    first_transport_switches(ar);
}

}  // namespace tnw::generalmodelfile
