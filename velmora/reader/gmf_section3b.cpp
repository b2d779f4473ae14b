// Section 3 of the general model file, second half: wells, tile drains and fractures.
#include <algorithm>
#include <climits>
#include <string>

#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/gmf_tables.h"
#include "velmora/setup/nodal_depth.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::model_file_name;
using modelarchive::SideFile;
namespace vd = vr_data;

namespace {

// The well and tile-drain domains are twins; this names one of them.
struct LineDomain {
    // Completes the side file names, such as o.coordinates_well and o.elements_tile, and appears
    // in the messages of the count checks.
    const char* name;  // "well" or "tile"
    const char* node_label;
    const char* element_label;
    const char* zone_label;
    const char* volume_label;
    // The members from here on are mostly references, so line_domain changes the model state
    // itself. wells and tiles fill the struct by position: two neighbours of the same type swapped
    // in a list would still compile and send records to the wrong array.
    int& nn;
    // Holds the node count when the domain shares its unknowns; nn is then 0 outside the
    // coordinate file block.
    int& nnshared;
    int& cplscheme;
    // Has an entry per node of this domain, while pm2link has one per node of the nn mesh nodes.
    rt::Array<int>& pmlink_of_node;  // wellpmlink
    rt::Array<int>& pm2link;         // pmwelllink
    int& nln;
    int& ne;
    rt::Array2<int>& in;
    rt::Array<int>& zonenum;
    rt::Array<double>& vlong;
    int& nzones;
    rt::Array<double>& screenradius;
    rt::Array<double>& casingradius;
    rt::Array<std::uint8_t>& infilled;
    rt::Array<int>& infilledzone;
    rt::Array<double>& cplcond;
    rt::Array<double>& cpllngth;
    // A null pointer means that the domain has neither the array nor its record, so both uses in
    // line_domain test it first.
    rt::Array<double>* cpldispersivity;  // wells only
    rt::Array<int>& type;
    rt::Array<double>& frictn;
    // A single factor for the whole domain, unlike the per-zone arrays around it.
    double& hwfactor;
    rt::Array<double>& hwcoeff;
    rt::Array<double>& minhead;
    rt::Array<double>& nodal_volume;
};

// Reads or writes one line domain: node links, elements, then the zone records in the main
// archive. A change to the record order here changes the layout for wells and tiles alike.
void line_domain(Archive& ar, const LineDomain& d) {
    const bool rd = ar.reading();
    {
        SideFile f(ar.direction(), model_file_name(std::string("o.coordinates_") + d.name));
        Archive& c = f.ar();
        // While writing with shared unknowns, nn borrows the count from nnshared so that the
        // record and the size of the link array come out right. It returns to 0 once the links are
        // written.
        if (c.writing() && d.cplscheme != 1) d.nn = d.nnshared;
        c.rec(d.nn);
        modelarchive::check_count(c, d.nn, 0, 4, std::string("Node count of domain ") + d.name);
        c.rec(d.cplscheme);
        ensure(c, d.pmlink_of_node, d.nn, d.node_label);
        ensure(c, d.pm2link, vd::nn, d.node_label);
        c.rec(d.pmlink_of_node);
        c.rec(d.pm2link);
        if (c.writing() && d.cplscheme != 1) d.nn = 0;
        // Only reading assigns the count. 40 nodes with scheme 1 raise nunk by 40; with another
        // scheme they move to nnshared and nn becomes 0.
        if (rd) {
            if (d.cplscheme == 1) {
                vd::nunk += d.nn;
            } else {
                d.nnshared = d.nn;
                d.nn = 0;
            }
        }
    }
    {
        SideFile f(ar.direction(), model_file_name(std::string("o.elements_") + d.name));
        Archive& e = f.ar();
        e.rec(d.nln);
        e.rec(d.ne);
        // Every element takes 12 bytes in the two records that follow: two node numbers and a zone
        // number of 4 bytes each.
        modelarchive::check_count(e, d.ne, 0, 12, std::string("Element count of domain ") + d.name);
        // A line element always has two nodes, whatever record 1 says.
        ensure(e, d.in, 2, std::max(d.ne, 0), d.element_label);
        ensure(e, d.zonenum, d.ne, d.element_label);
        ensure(e, d.vlong, d.ne, d.element_label);
        e.rec(d.in);
        e.rec(d.zonenum);
    }
    ar.rec(d.nzones);
    // Every zone takes at least eight records of one 4-byte item (12 bytes with their lengths).
    modelarchive::check_count(ar, d.nzones, 0, 8 * 12, std::string("Zone count of domain ") + d.name);
    const int nz = std::max(d.nzones, 0);
    for (auto* a :
         {&d.screenradius, &d.frictn, &d.hwcoeff, &d.casingradius, &d.cpllngth, &d.cplcond, &d.minhead})
        ensure(ar, *a, nz, d.zone_label);
    if (d.cpldispersivity) ensure(ar, *d.cpldispersivity, nz, d.zone_label);
    ensure(ar, d.type, nz, d.zone_label);
    ensure(ar, d.infilledzone, nz, d.zone_label);
    ensure(ar, d.infilled, nz, d.zone_label);
    // Eight records are common to every zone. The others depend on infilled, on the coupling
    // scheme and on whether the domain has a dispersivity, so a zone's length in the file varies.
    for (int i = 1; i <= d.nzones; ++i) {
        ar.rec(d.screenradius(i));
        ar.rec(d.casingradius(i));
        ar.rec(logicals(d.infilled, i, i));
        if (d.infilled(i)) ar.rec(d.infilledzone(i));
        if (d.cplscheme == 1) {
            ar.rec(d.cplcond(i));
            ar.rec(d.cpllngth(i));
            // Depends on the domain alone and not on the transport flag, in contrast to the
            // coupling dispersivities of overland flow and fractures.
            if (d.cpldispersivity) ar.rec((*d.cpldispersivity)(i));
        }
        ar.rec(d.type(i));
        ar.rec(d.frictn(i));
        // Recorded once per zone although it is one value, so after reading the last zone's copy
        // remains. With no zones it is not recorded at all.
        ar.rec(d.hwfactor);
        ar.rec(d.hwcoeff(i));
        ar.rec(d.minhead(i));
    }
}

// A count followed by a list of that length. With a count of zero there is no list record, and the
// array keeps whatever it held before.
void element_list(Archive& ar, int& count, rt::Array<int>& list, const char* label) {
    ar.rec(count);
    modelarchive::check_count(ar, count, 0, 4, label);
    if (count <= 0) return;
    // The array may still hold a list of another length, as when 5 well entries are followed by 3
    // tile entries in jq_elem. When writing, the array is the data itself and must stay.
    if (ar.reading()) list.deallocate();
    ensure(ar, list, count, label);
    ar.rec(list);
}

// The records run in a fixed order: the saturation flag, the domain with its side files, then two
// element lists. The nodal volume array is sized at the end and has no record here.
void wells(Archive& ar) {
    ar.rec(vd::saturated_wells);
    line_domain(ar, {"well",
                     "Wellnel flow nodes",
                     "Well element arrays",
                     "Zoned well arrays",
                     "well nodal volume array",
                     vd::wellnn,
                     vd::wellnnshared,
                     vd::wellcplscheme,
                     vd::wellpmlink,
                     vd::pmwelllink,
                     vd::wellnln,
                     vd::wellne,
                     vd::wellin,
                     vd::wellzonenum,
                     vd::wellvlong,
                     vd::wellnzones,
                     vd::wellscreenradius,
                     vd::wellcasingradius,
                     vd::wellinfilled,
                     vd::wellinfilledzone,
                     vd::wellcplcond,
                     vd::wellcpllngth,
                     &vd::wellcpldispersivity,
                     vd::welltype,
                     vd::wellfrictn,
                     vd::wellhwfactor,
                     vd::wellhwcoeff,
                     vd::wellminhead,
                     vd::nodal_well_volume});
    element_list(ar, vd::num_well_elem, vd::jq_elem, "well arrays 2");
    element_list(ar, vd::num_well_elem_f, vd::jq_elem_f, "well arrays 3");
    ensure(ar, vd::nodal_well_volume, vd::nn, "well nodal volume array");
}

void tiles(Archive& ar) {
    ar.rec(vd::saturated_tiles);
    // The order must follow the members of LineDomain. The nullptr stands in the place of
    // cpldispersivity, so tiles get no dispersivity records.
    line_domain(ar, {"tile",
                     "Tilenel flow nodes",
                     "Tile element arrays",
                     "Zoned tile arrays",
                     "tile nodal volume array",
                     vd::tilenn,
                     vd::tilennshared,
                     vd::tilecplscheme,
                     vd::tilepmlink,
                     vd::pmtilelink,
                     vd::tilenln,
                     vd::tilene,
                     vd::tilein,
                     vd::tilezonenum,
                     vd::tilevlong,
                     vd::tilenzones,
                     vd::tilescreenradius,
                     vd::tilecasingradius,
                     vd::tileinfilled,
                     vd::tileinfilledzone,
                     vd::tilecplcond,
                     vd::tilecpllngth,
                     nullptr,
                     vd::tiletype,
                     vd::tilefrictn,
                     vd::tilehwfactor,
                     vd::tilehwcoeff,
                     vd::tileminhead,
                     vd::nodal_tile_volume});
    // The tile list replaces a well list in jq_elem.
    element_list(ar, vd::num_tile_elem, vd::jq_elem, "tile arrays 2");
    ensure(ar, vd::nodal_tile_volume, vd::nn, "tile nodal volume array");
}

// Transfers the fracture nodes and faces. Unlike the other domains, nnfrac keeps the full count
// through both side files, because satfrac_nod in the second one is sized by it.
void fracture_mesh(Archive& ar) {
    const bool rd = ar.reading();
    {
        SideFile f(ar.direction(), model_file_name("o.coordinates_frac"));
        Archive& c = f.ar();
        if (c.writing() && vd::frac_scheme != 1) vd::nnfrac = vd::nnfrac_shared;
        c.rec(vd::nnfrac);
        modelarchive::check_count(c, vd::nnfrac, 0, 4, "Fracture node count");
        c.rec(vd::frac_scheme);
        ensure(c, vd::link_frac2pm, vd::nnfrac, "fracture dual fractures arrays ");
        ensure(c, vd::link_pm2frac, vd::nn, "fracture dual fractures arrays ");
        c.rec(vd::link_frac2pm);
        c.rec(vd::link_pm2frac);
    }
    {
        SideFile f(ar.direction(), model_file_name("o.elements_frac"));
        Archive& e = f.ar();
        e.rec(vd::fracnln);
        modelarchive::check_item(e, vd::fracnln, 3, 4, "Nodes per fracture element");
        // A face of three nodes takes 4 * (3 + 3) + 8 = 32 bytes, one of four nodes 36. fracnln
        // enters that figure and is therefore checked first.
        e.rec(vd::nfe);
        // Incidences, an id, two 3-D elements and an aperture of 8 bytes follow for every element.
        modelarchive::check_count(e, vd::nfe, 0, 4 * (vd::fracnln + 3) + 8, "Fracture element count");
        const char* l = "fracture nfe arrays ";
        const int nfe = std::max(vd::nfe, 0);
        ensure(e, vd::ifrac_id_elem, nfe, l);
        ensure(e, vd::ifrac_3d_elem_map, nfe, 2, l);
        for (auto* a : {&vd::ap, &vd::vflong, &vd::vflat, &vd::satfrac}) ensure(e, *a, nfe, l);
        ensure(e, vd::satfrac_nod, vd::nnfrac, l);
        planar_incidences(e, vd::inf, vd::fracnln, nfe, l);
        modelarchive::check_record_length(e, 4 * static_cast<std::int64_t>(std::max(vd::fracnln, 0)) * nfe,
                                          "Fracture element incidences");
        e.rec(vd::ifrac_id_elem);
        e.rec(vd::ifrac_3d_elem_map);
        e.rec(vd::ap);
        if (e.writing() && vd::frac_scheme != 1) vd::nnfrac = 0;
    }
    // Comes after both files for the same reason. 50 nodes with scheme 1 add 50 to nunk; otherwise
    // nnfrac_shared becomes 50 and nnfrac 0.
    if (rd) {
        if (vd::frac_scheme == 1) {
            vd::nunk += vd::nnfrac;
        } else {
            vd::nnfrac_shared = vd::nnfrac;
            vd::nnfrac = 0;
        }
    }
}

// Relies on flags recorded before the call: conarea and wang_naram steer the unsaturated part, and
// transport and saturated decide whether whole groups of records exist.
void fracture_domain(Archive& ar) {
    const bool rd = ar.reading();
    fracture_mesh(ar);
    // Adds the fracture nodes to the overland sum: 1000 + 0 + 100 + 50 = 1150. Overland or
    // fracture nodes with shared unknowns count as 0 here, so fracture_mesh must have settled
    // nnfrac first.
    const int nexch = vd::nn + vd::nndual + vd::nnolf + vd::nnfrac;
    ensure(ar, vd::frac_leakage_flux, nexch, "Fracture Exchange flux array");
    ensure(ar, vd::frac_leakage_area, nexch, "Fracture Exchange flux array");
    if (vd::transport) {
        ensure(ar, vd::frac_disp_trans, vd::nsptot, nexch, "Fracture Solute Exchange flux array");
        ensure(ar, vd::frac_adv_trans, vd::nsptot, nexch, "Fracture Solute Exchange flux array");
    }
    ar.rec(vd::internal_faces);
    const int nfe = std::max(vd::nfe, 0);
    for (auto* a : {&vd::gradx, &vd::grady, &vd::gradz}) ensure(ar, *a, nfe, "Gradient of fracture faces");
    // All sizes are set before the first record, and each component is one record over all faces:
    // the x values, then y, then z.
    for (auto* a : {&vd::gradx, &vd::grady, &vd::gradz}) ar.rec(*a);
    for (auto* a : {&vd::normx, &vd::normy, &vd::normz}) ensure(ar, *a, nfe, "Normal of fracture faces");
    for (auto* a : {&vd::normx, &vd::normy, &vd::normz}) ar.rec(*a);
    for (auto* a : {&vd::x1_, &vd::x2_, &vd::x3_})
        ensure(ar, *a, nfe, "Local x-values of fracture face nodes");
    for (auto* a : {&vd::x1_, &vd::x2_, &vd::x3_}) ar.rec(*a);
    ensure(ar, vd::lateral_is_down, nfe, "Direction of lateral velocity in triangular faces");
    ar.rec(logicals(vd::lateral_is_down));
    ensure(ar, vd::long_is_horizontal, nfe, "Direction of longitudinal velocity in triangular faces");
    ar.rec(logicals(vd::long_is_horizontal));
    // Holds a place in the layout: 0 is written, and a value that is read is dropped. Without it
    // every later record would be taken one position too early.
    int unused = 0;
    ar.rec(unused);
    ar.rec(vd::nfrac_id);
    // Each fracture zone's storage of 8 bytes follows in one record.
    modelarchive::check_count(ar, vd::nfrac_id, 0, 8, "Fracture zone count");
    const int nz = std::max(vd::nfrac_id, 0);
    for (auto* a : {&vd::stfrac, &vd::frack, &vd::fzpor}) ensure(ar, *a, nz, "fracture nfrac_id arrays ");
    ensure(ar, vd::fracyes, nz, "fracture nfrac_id arrays ");
    // These properties go as whole arrays, one record for all zones, while the coupling values
    // below are recorded zone by zone.
    ar.rec(vd::stfrac);
    ar.rec(vd::frack);
    ar.rec(vd::fzpor);
    ar.rec(logicals(vd::fracyes));
    if (vd::frac_scheme == 1) {
        for (auto* a : {&vd::frac_couple_length, &vd::frac_couple_k, &vd::frac_couple_dispersivity})
            ensure(ar, *a, nz, "dual fracture nfrac_id arrays ");
        for (int i = 1; i <= vd::nfrac_id; ++i) {
            ar.rec(vd::frac_couple_length(i));
            ar.rec(vd::frac_couple_k(i));
            if (vd::transport) ar.rec(vd::frac_couple_dispersivity(i));
        }
    }
    ar.rec(vd::frack_depth_table);
    if (vd::frack_depth_table) {
        // With both tables present nfk_table ends with the column count of the percentile
        // tables while the depth table keeps its own length; a model being written states it.
        if (ar.writing() && vd::frack_depth_table_perc) vd::nfk_table = static_cast<int>(vd::fk_depth.size());
        // The same variable serves two tables. With 12 depth rows and 4 percentile columns it is
        // 12 here and 4 after the next block, so the row count must later be taken from the size
        // of fk_depth.
        ar.rec(vd::nfk_table);
        // One record of a depth and a value (24 bytes with its lengths) per row follows.
        modelarchive::check_count(ar, vd::nfk_table, 0, 24, "Rows of the fracture depth table");
        ensure(ar, vd::fk_depth, std::max(vd::nfk_table, 0), "fracture depth table");
        ensure(ar, vd::fk_value, std::max(vd::nfk_table, 0), "fracture depth table");
        for (int j = 1; j <= vd::nfk_table; ++j) ar.rec(vd::fk_depth(j), vd::fk_value(j));
        // The nodal depths for the table look-up.
        if (ar.reading()) eval_nodal_depth();
    }
    ar.rec(vd::frack_depth_table_perc);
    if (vd::frack_depth_table_perc) {
        if (ar.writing() && vd::fk_depth_perc.allocated())
            vd::nfk_table = static_cast<int>(vd::fk_depth_perc.size(2));
        ar.rec(vd::nfk_table);
        // 101 records of a depth and a value (24 bytes with their lengths) per column follow.
        modelarchive::check_count(ar, vd::nfk_table, 0, 101 * 24,
                                  "Columns of the fracture percentile tables");
        ensure(ar, vd::fk_depth_perc, 0, 100, 1, std::max(vd::nfk_table, 0), "fracture percentile tables");
        ensure(ar, vd::fk_value_perc, 0, 100, 1, std::max(vd::nfk_table, 0), "fracture percentile tables");
        // The percentile is the outer loop, so all columns of percentile 0 come first. Four
        // columns make 101 * 4 = 404 records, or 9696 bytes. The order must stay, because a record
        // does not name its cell.
        for (int p = 0; p <= 100; ++p)
            for (int j = 1; j <= vd::nfk_table; ++j) ar.rec(vd::fk_depth_perc(p, j), vd::fk_value_perc(p, j));
        // Needed here too, since a model may have the percentile tables without the depth table.
        // With both, the nodal depths are evaluated twice.
        if (ar.reading()) eval_nodal_depth();
        ensure(ar, vd::fzone_perc, nz, "fracture percentile tables");
        // Each zone names the column of the percentile tables that applies to it, so the value is
        // held to 1..nfk_table. The lower limit on the upper bound lets a 1 pass when there are no
        // columns.
        for (int i = 1; i <= vd::nfrac_id; ++i) {
            ar.rec(vd::fzone_perc(i));
            if (rd)
                modelarchive::check_range(vd::fzone_perc(i), 1, std::max(vd::nfk_table, 1),
                                          "Percentile table column of fracture zone " + std::to_string(i),
                                          rt::file_name(ar.unit()));
        }
    }
    ar.rec(vd::fpor_perm);
    if (vd::fpor_perm) {
        ar.rec(vd::ffreq);
        ar.rec(vd::matpor);
    }
    // A saturated model has none of these records, so the flag must have its value before this
    // section is read.
    if (!vd::saturated) {
        const char* l = "fracture nfrac_id unsat arrays ";
        for (auto* a : {&vd::fprops_unsat_type, &vd::npstab_sizef, &vd::nsktab_sizef, &vd::ncarea_sizef,
                        &vd::unsat_functypef})
            ensure(ar, *a, nz, l);
        for (auto* a : {&vd::trans_pressf, &vd::swrf, &vd::swrminf, &vd::alphaf, &vd::betaf, &vd::gammaf,
                        &vd::expnf, &vd::aentryf, &vd::krwminf, &vd::pore_connectf})
            ensure(ar, *a, nz, l);
        // The tables have a fixed capacity of max_tablef rows per zone; the same limit is handed
        // to unsat_block and table_rows below.
        for (auto* a : {&vd::pstab_pwf, &vd::pstab_swf, &vd::sktab_swf, &vd::sktab_krwf, &vd::patab_pwf,
                        &vd::patab_caf})
            ensure_table(ar, *a, vd::max_tablef, nz, l);
        for (int i = 1; i <= vd::nfrac_id; ++i) {
            const std::string zone = "fracture zone " + std::to_string(i);
            // The arguments are matched by position. The eight function parameters stand in an
            // order of their own, which differs from the order of sizing above, so that list
            // cannot be copied here.
            unsat_block(ar,
                        {vd::fprops_unsat_type,
                         vd::trans_pressf,
                         vd::npstab_sizef,
                         vd::pstab_pwf,
                         vd::pstab_swf,
                         vd::nsktab_sizef,
                         vd::sktab_swf,
                         vd::sktab_krwf,
                         vd::unsat_functypef,
                         {&vd::swrf, &vd::alphaf, &vd::betaf, &vd::gammaf, &vd::expnf, &vd::aentryf,
                          &vd::pore_connectf, &vd::krwminf},
                         vd::max_tablef},
                        i, zone);
            // For example, swrf = 0.05 gives 0.95. This must stay ahead of the next statement,
            // which may change the type: only zones recorded with functions get the derived value.
            if (rd && vd::fprops_unsat_type(i) == unsat::functions) vd::swrminf(i) = 1.0 - vd::swrf(i);
            // The Wang-Narasimhan functions stand for every fracture zone's relation.
            if (rd && vd::wang_naram) vd::fprops_unsat_type(i) = unsat::functions;
            // The contact-area table follows each zone's relation records, whatever the type, inside
            // the zone loop (the zone group repeats whole per zone), not in a second pass over the
            // zones after all relations.
            if (vd::conarea)
                table_rows(ar, vd::ncarea_sizef, vd::patab_pwf, vd::patab_caf, i, vd::max_tablef,
                           "contact-area table of " + zone);
        }
    }
    ensure(ar, vd::nodal_frac_volume, vd::nn, "fracture nodal volume array");
}

}  // namespace

// Each domain starts with its flag, and the domain's records follow only if it is set. When a
// domain is absent, reading clears its node count, so that a count from an earlier state does not
// remain.
void section3_lines_and_fractures(Archive& ar) {
    ar.rec(vd::wellsexist);
    if (vd::wellsexist)
        wells(ar);
    else if (ar.reading())
        vd::wellnn = 0;
    ar.rec(vd::tilesexist);
    if (vd::tilesexist)
        tiles(ar);
    else if (ar.reading())
        vd::tilenn = 0;
    ar.rec(vd::fractures);
    ar.rec(vd::rfgen_2d_used);
    ar.rec(vd::plot_max_vel);
    ar.rec(vd::global_nplane);
    ar.rec(vd::dip);
    ar.rec(vd::impmat);
    // Recorded here for every model. If there are fractures, fracture_mesh reads the count again
    // from o.elements_frac and that value replaces this one.
    ar.rec(vd::nfe);
    // Set-up and the matrix capacity count fracture elements by this whether or not the domain is there.
    if (!vd::fractures)
        modelarchive::check_item(ar, vd::nfe, 0, 0, "Fracture element count of a model without fractures");
    // This flag and conarea are recorded even without fractures, and both must precede
    // fracture_domain, which branches on them in its zone loop.
    ar.rec(vd::wang_naram);
    if (vd::wang_naram) ar.rec(vd::bch, vd::beta_h, vd::bcv, vd::beta_v);
    ar.rec(vd::cey_aperture_function);
    if (vd::cey_aperture_function) ar.rec(vd::cey_cos_theta, vd::cey_bclambda);
    ar.rec(vd::conarea);
    if (vd::fractures)
        fracture_domain(ar);
    else if (ar.reading())
        vd::nnfrac = 0;
}

}  // namespace tnw::generalmodelfile
