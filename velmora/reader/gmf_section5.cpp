// Section 5 of the general model file: the boundary conditions, which come from their own text
// file, then the boundary-related records kept in the model state.
#include <algorithm>
#include <string>

#include "rt/units.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_itemrecord.h"
#include "velmora/reader/gmf_sections5to8.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::Text;
namespace vd = vr_data;

namespace {

void specified_head_flags(Archive& ar) {
    ar.rec(vd::nhbc1_flag);
    if (vd::nhbc1_flag <= 0) return;
    ar.rec(vd::max_npanel_hbc1_flag);
    // A node record and an interval count record per flagged node; intervals of a record each.
    modelarchive::check_count(ar, vd::nhbc1_flag, 0, 2 * modelarchive::min_record,
                              "Specified-head flag node count");
    modelarchive::check_count(ar, vd::max_npanel_hbc1_flag, 0, modelarchive::min_record,
                              "Intervals of the longest specified-head flag series");
    const int n = vd::nhbc1_flag;
    const int p = std::max(vd::max_npanel_hbc1_flag, 0);
    const char* l = "Flags for specified head";
    ensure(ar, vd::hbc1_flag_nn, n, l);
    ensure(ar, vd::ninthbc1_flag, n, l);
    ensure(ar, vd::tonhbc1_flag, n, p, l);
    ensure(ar, vd::toffhbc1_flag, n, p, l);
    ensure(ar, vd::hbc1_flag, n, p, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(vd::hbc1_flag_nn(i));
        ar.rec(vd::ninthbc1_flag(i));
        check_count(ar, vd::ninthbc1_flag(i), p,
                    "Intervals of specified-head flag node " + std::to_string(i));
        for (int j = 1; j <= vd::ninthbc1_flag(i); ++j)
            ItemRecord{ar}(vd::tonhbc1_flag(i, j))(vd::toffhbc1_flag(i, j)).logical(vd::hbc1_flag(i, j));
    }
}

void constrained_flux_faces(Archive& ar) {
    ar.rec(vd::num_ffch_faces);
    if (vd::num_ffch_faces <= 0) return;
    if (ar.reading()) vd::fflux_constrained_head = true;
    ar.rec(vd::interpolate_constraint);
    ar.rec(vd::max_npanel_ffch);
    ar.rec(vd::max_nnodes_ffch);
    // Two count records per face; a record per panel and per node of the largest face.
    modelarchive::check_count(ar, vd::num_ffch_faces, 0, 2 * modelarchive::min_record,
                              "Constrained flux face count");
    modelarchive::check_count(ar, vd::max_npanel_ffch, 0, 3 * modelarchive::min_record,
                              "Panels of the longest constrained flux face series");
    modelarchive::check_count(ar, vd::max_nnodes_ffch, 0, modelarchive::min_record,
                              "Nodes of the largest constrained flux face");
    const int f = vd::num_ffch_faces;
    const int p = std::max(vd::max_npanel_ffch, 0);
    const int n = std::max(vd::max_nnodes_ffch, 0);
    const char* l = "Constrained specified flux";
    ensure(ar, vd::npanel_ffch, f, l);
    ensure(ar, vd::nnodes_ffch, f, l);
    ensure(ar, vd::ffch_node, f, n, l);
    ensure(ar, vd::ton_ffch, f, p, l);
    ensure(ar, vd::toff_ffch, f, p, l);
    ensure3(ar, vd::fflux_constr, f, p, n, l);
    ensure3(ar, vd::fflux_constr_flag, f, p, n, l);
    ensure(ar, vd::h_constr, f, n, l);
    ensure(ar, vd::qffch, f, n, l);
    ensure(ar, vd::done_ffch, vd::nunk, l);
    for (int i = 1; i <= f; ++i) {
        const std::string face = "constrained flux face " + std::to_string(i);
        ar.rec(vd::npanel_ffch(i));
        check_count(ar, vd::npanel_ffch(i), p, "Time panels of " + face);
        ar.rec(vd::nnodes_ffch(i));
        check_count(ar, vd::nnodes_ffch(i), n, "Nodes of " + face);
        for (int j = 1; j <= vd::nnodes_ffch(i); ++j) ar.rec(vd::ffch_node(i, j));
        for (int k = 1; k <= vd::npanel_ffch(i); ++k) {
            ar.rec(vd::ton_ffch(i, k));
            ar.rec(vd::toff_ffch(i, k));
            ItemRecord r(ar);
            for (int j = 1; j <= vd::nnodes_ffch(i); ++j)
                r(vd::fflux_constr(i, k, j)).logical(vd::fflux_constr_flag(i, k, j));
        }
    }
}

void hydrostatic_columns(Archive& ar) {
    ar.rec(vd::nhs);
    modelarchive::check_count(ar, vd::nhs, 0, modelarchive::min_record, "Hydrostatic column count");
    if (vd::nhs <= 0) return;
    const char* l = "Hydrostatic bc arrays";
    ensure(ar, vd::nvnod, vd::nhs, l);
    ensure(ar, vd::hs_bc, vd::nhs, l);
    ensure(ar, vd::vnodlst, vd::nhs, std::max(vd::nz, 0), l);
    for (int c = 1; c <= vd::nhs; ++c) {
        ItemRecord{ar}(vd::nvnod(c))(vd::hs_bc(c)).row(vd::vnodlst, c, vd::nz);
        // The column's head applies at vnodlst(c, nvnod(c)), so the count must lie in the row.
        check_count(ar, vd::nvnod(c), vd::nz, "Nodes of hydrostatic column " + std::to_string(c));
    }
}

void river_nodes(Archive& ar) {
    ar.rec(vd::n_riv);
    // A node, a head and a constant per river node, in one record.
    modelarchive::check_count(ar, vd::n_riv, 0, 20, "River node count");
    const int n = std::max(vd::n_riv, 0);
    const char* l = "River second-type flux arrays";
    ensure(ar, vd::j_river, n, l);
    ensure(ar, vd::head_river, n, l);
    ensure(ar, vd::river_constant, n, l);
    if (vd::n_riv <= 0) return;
    ItemRecord r(ar);
    for (int i = 1; i <= n; ++i) r(vd::j_river(i))(vd::head_river(i))(vd::river_constant(i));
}

void stress_variation(Archive& ar) {
    ar.rec(vd::nssv);
    modelarchive::check_count(ar, vd::nssv, 0, 3 * modelarchive::min_record, "Stress variation entry count");
    const int n = std::max(vd::nssv, 0);
    const int m = std::max(vd::max_nintssv, 0);
    const char* l = "Specified stress variation arrays";
    ensure(ar, vd::jssv, n, l);
    ensure(ar, vd::nintssv, n, l);
    ensure(ar, vd::ssv, n, m, l);
    ensure(ar, vd::tonssv, n, m, l);
    ensure(ar, vd::toffssv, n, m, l);
    ensure(ar, vd::loaded, vd::nn, l);
    ensure(ar, vd::lookup_jssv, vd::nn, l);
    for (int i = 1; i <= n; ++i) {
        const std::string entry = "stress variation entry " + std::to_string(i);
        ar.rec(vd::jssv(i));
        if (ar.reading())
            modelarchive::check_range(vd::jssv(i), 1, vd::nn, "Node of " + entry, rt::file_name(ar.unit()));
        ar.rec(vd::nintssv(i));
        check_count(ar, vd::nintssv(i), m, "Stress intervals of " + entry);
        ItemRecord r(ar);
        for (int j = 1; j <= vd::nintssv(i); ++j) r(vd::ssv(i, j))(vd::tonssv(i, j))(vd::toffssv(i, j));
    }
    // A node named by two entries keeps the later one.
    if (ar.reading())
        for (int i = 1; i <= n; ++i) vd::lookup_jssv(vd::jssv(i)) = i;
    ar.rec(logicals(vd::loaded));
}

void external_stress_variation(Archive& ar) {
    if (!vd::hydromechs) return;
    ensure(ar, vd::stressrateval, vd::ne, "Element stress rate array");
    ar.rec(vd::nintesv);
    // A time and a file name of 60 characters per interval, in one record.
    modelarchive::check_count(ar, vd::nintesv, 0, 68, "External stress interval count");
    const int n = std::max(vd::nintesv, 0);
    const char* l = "External stress variation from file  arrays";
    ensure(ar, vd::esvfile, n, l);
    ensure(ar, vd::tonesv, n, l);
    ItemRecord r(ar);
    for (int i = 1; i <= n; ++i) r(vd::tonesv(i)).text(vd::esvfile(i), 60);
}

}  // namespace

void section5(Archive& ar) {
    // The conditions are read from their own text file and its set files; the general model file
    // holds none of them, so a model being written gets that file from its own writer.
    if (ar.reading()) read_bc();
    specified_head_flags(ar);
    constrained_flux_faces(ar);
    hydrostatic_columns(ar);
    river_nodes(ar);
    stress_variation(ar);
    external_stress_variation(ar);
}

}  // namespace tnw::generalmodelfile
