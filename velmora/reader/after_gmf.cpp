// What the model file reader does once the general model file is closed: the arrays derived from
// what was read, the time-varying topography file, the catalogue entries of the element property
// and plot files that already exist, the reporting arrays, link arrays and write buffers.
#include "velmora/reader/after_gmf.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"
#include "velmora/reader/subreaders_topography.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// A negative count is taken as 0, so callers can pass sizes without checking them.
template <class T>
void alloc(rt::Array<T>& a, std::int64_t n, std::string_view label) {
    check_alloc(a.allocate(std::max<std::int64_t>(n, 0)), label);
}

// Copies up to the shorter of n and the source length. If the source is shorter, the remaining
// elements keep what the allocation left in them.
template <class T>
void copy_of(rt::Array<T>& to, const rt::Array<T>& from, std::int64_t n, std::string_view label) {
    alloc(to, n, label);
    for (std::int64_t i = 1; i <= n && i <= from.ubound(); ++i) to(i) = from(i);
}

// Saves the state that belongs to the original topography: element centroid heights and, where
// they vary by element, the material properties. Each reference array is created only when its own
// flag asks for it.
void time_varying_topography() {
    if (!vd::gotvtopo) return;
    readtimevaryingtopographyinfo();
    // Tested after the information file has been read, not together with the first flag.
    if (!vd::gotvtopoupdatezone) return;
    const int ne = vd::ne;
    alloc(vd::elemzcorig, ne, "time varying topography zone update arrays");
    alloc(vd::tvtopoelemmap, ne, "time varying topography zone update arrays");
    for (int e = 1; e <= ne; ++e) {
        double cx = 0.0, cy = 0.0, cz = 0.0;
        elementsearchmod::elementcentroid3d(e, cx, cy, cz);
        // Only the height is kept; the horizontal centroid coordinates are dropped.
        vd::elemzcorig(e) = cz;
    }
    // Reference zones are copied only when no zone panels are given.
    if (vd::tv_pm_npanel == 0)
        copy_of(vd::iprop_ref, vd::iprop, ne, "time varying topography zone ref array");
    if (vd::k_variable) {
        for (auto* a : {&vd::kxx_ref, &vd::kyy_ref, &vd::kzz_ref})
            alloc(*a, ne, "time varying topography kxx, kyy, kzz ref arrays");
        if (vd::kxterms) {
            const char* l = "time varying topography kxy, kyz, kzx ref arrays";
            copy_of(vd::kxy_ref, vd::kxy, ne, l);
            copy_of(vd::kyz_ref, vd::kyz, ne, l);
            copy_of(vd::kzx_ref, vd::kzx, ne, l);
        }
    }
    if (vd::por_variable) copy_of(vd::por_ref, vd::por, ne, "time varying topography porosity ref array");
    if (vd::stor_variable)
        copy_of(vd::stor_ref, vd::stor, ne, "time varying topography specific storage ref array");
}

// Sizes the arrays of the silica reaction and assigns no values. Node quantities have nn elements
// and conductivities by element have ne, so an array added here must follow the numbering its
// users loop over.
void reactive_silica() {
    if (vd::isilica <= 0) return;
    const int nn = vd::nn, ne = vd::ne;
    alloc(vd::nodal_por, nn, "nodal porosity arrays");
    alloc(vd::nodal_por_old, nn, "nodal porosity arrays");
    alloc(vd::init_nodal_por, nn, "initial porosity array");
    alloc(vd::abs_por_change, nn, "absolute porosity change array");
    alloc(vd::nodal_surfarea, nn, "nodal matrix surface area arrays");
    alloc(vd::nodal_surfarea_old, nn, "nodal matrix surface area arrays");
    alloc(vd::qz_fraction, nn, "mineral volume fraction of quartz in the matrix");
    alloc(vd::qz_fraction_old, nn, "mineral volume fraction of quartz in the matrix");
    alloc(vd::nodal_reac_rate, nn, "nodal matrix reaction rate array");
    alloc(vd::other_fraction, nn, "mineral volume fraction of another mineral in the matrix");
    for (auto* a : {&vd::abs_kxx_change, &vd::abs_kyy_change, &vd::abs_kzz_change})
        alloc(*a, ne, "elemental absolute kii change arrays");
    // The conductivity changes exist twice, by element above and by node here, hence the two
    // sizes.
    for (auto* a : {&vd::nodal_abs_kxx_change, &vd::nodal_abs_kyy_change, &vd::nodal_abs_kzz_change})
        alloc(*a, nn, "nodal absolute kii change arrays");
    for (auto* a : {&vd::el_kxx_old, &vd::el_kyy_old, &vd::el_kzz_old})
        alloc(*a, ne, "old element hydraulic conductivity arrays");
    for (auto* a : {&vd::init_el_kxx, &vd::init_el_kyy, &vd::init_el_kzz})
        alloc(*a, ne, "initial element hydraulic conductivity arrays");
    // What follows concerns fractures alone, so a model without them leaves these arrays
    // unallocated.
    if (!vd::fractures) return;
    for (auto* a : {&vd::init_nodal_ap, &vd::nodal_ap, &vd::nodal_ap_old})
        alloc(*a, nn, "nodal fracture aperture arrays");
    alloc(vd::abs_ap_change, nn, "absolute fracture aperture change array");
    for (auto* a : {&vd::nodal_init_surf_areaf, &vd::nodal_surfareaf, &vd::nodal_surfareaf_old})
        alloc(*a, nn, "nodal fracture surface area arrays");
    alloc(vd::qz_fractionf, nn, "mineral volume fraction of quartz in the fracture");
    alloc(vd::nodal_reac_ratef, nn, "nodal fracture reaction rate");
}

// The existing element property and plot files of the model, entered in the output catalogue.
void catalogue() {
    // Nothing is entered unless the catalogue is wanted and its file is already open.
    if (!readerstate::outputcatalogue || !vd::outfilewriter.isopen()) return;
    namespace oft = outfiletrackermod;
    auto& cat = vd::outfilewriter;
    const std::string prefix = rt::rtrim(vd::prefix);
    // All binary names below end in the index of output time 1, so files of later times are not
    // looked for.
    const std::string index = vd::outputtimeindex(1);
    const double r8 = 0.0;
    const float r4 = 0.0f;
    const std::int32_t i4 = 0;
    auto exists = [](const std::string& name) { return rt::file_exists(name); };
    // Builds the name from prefix, stem and index, and enters the file if it is on disk; a missing
    // file is passed over without a message. With prefix "site" the volume file is
    // "siteo.ElemVolume_pm." followed by the index.
    auto real8 = [&](const char* stem, int comps, int n, const char* dims) {
        const std::string name = prefix + stem + index;
        if (exists(name))
            cat.binaryfilereal8(name, oft::var_location_cell, r8, comps, n, unitsparsermod::parseunits(dims));
    };
    const int ne = vd::ne;
    real8("o.ElemVolume_pm.", 1, ne, "L^3");
    // Six components per element when the off-diagonal conductivity terms are in use, otherwise
    // the three diagonal ones.
    real8("o.ElemK_pm.", vd::kxterms ? 6 : 3, ne, "L * T^-1");
    // The dual-continuum conductivity file is read with element-wise conductivity in a dual
    // continuum, so that is when it is the model's own file.
    if (vd::k_variable && vd::dual_continuum) {
        // The dual file is entered with as many values as there are elements with a positive dual
        // zone number: zones 2, 0, 1, 0 give 2. An unallocated zone array gives 0.
        const int ndual = vd::iprop_dual.allocated()
                              ? static_cast<int>(std::count_if(vd::iprop_dual.begin(), vd::iprop_dual.end(),
                                                               [](int z) { return z > 0; }))
                              : 0;
        real8("o.ElemK_dual.", 3, ndual, "L * T^-1");
    }
    {
        // Written out separately because this entry is single precision, while the helper above
        // enters double precision.
        const std::string name = prefix + "o.ElemPor_pm." + index;
        if (exists(name))
            cat.binaryfilereal4(name, oft::var_location_cell, r4, 1, ne, unitsparsermod::parseunits("1"));
    }
    real8("o.ElemStor_pm.", 1, ne, "L^-1");
    real8("o.ElemTort_pm.", 1, ne, "1");
    // Entered under the name the property file is read from.
    real8("o.ElemIbedFraction_pm.", 1, ne, "1");
    // These names carry no time index, and they are entered as finite element plot files in block
    // form.
    for (const char* stem : {"o.elemental_rill_storage.dat", "o.fluid_volume_selection.dat",
                             "o.mesh_quality.dat", "o.time_varying_et_zones_raster.dat",
                             "o.time_varying_lai_raster.dat", "o.time_varying_pm_zones.dat"}) {
        const std::string name = prefix + stem;
        if (exists(name)) cat.addplotfile(name, oft::plot_zone_fem, oft::plot_data_block);
    }
    {
        const std::string name = prefix + "o.wall_elem_pm." + index;
        if (exists(name)) cat.binaryfileint4(name, oft::var_location_cell, i4, 1, ne);
    }
    {
        const std::string name = prefix + "o.wall_node_pm." + index;
        // Nodal data, so the length is nn, unlike the element file before it.
        if (exists(name)) cat.binaryfileint4(name, oft::var_location_nodal, i4, 1, vd::nn);
    }
}

// Each array has three rows and one column per mobile species. A negative species count is taken
// as 0, and without transport nothing is allocated.
void reporting() {
    if (!vd::transport) return;
    const int S = std::max(vd::nspeciesmob, 0);
    const char* lp = "Peclet reporting to .lst file arrays";
    check_alloc(vd::peccnt.allocate(3, S), lp);
    check_alloc(vd::pecelem.allocate(3, S), lp);
    check_alloc(vd::pecmax.allocate(3, S), lp);
    const char* lc = "Courant reporting to .lst file arrays";
    check_alloc(vd::courcnt.allocate(3, S), lc);
    check_alloc(vd::courelem.allocate(3, S), lc);
    check_alloc(vd::courmax.allocate(3, S), lc);
}

}  // namespace

// Needs the mesh, the properties and the option flags of the model file in place, because every
// size and every copied value below comes from them.
void after_general_model_file() {
    // The old heights start equal to the current ones.
    copy_of(vd::z_old, vd::z, vd::nn, "z_old and elev_old arrays");
    copy_of(vd::elev_old, vd::elev, vd::nn, "z_old and elev_old arrays");
    time_varying_topography();
    reactive_silica();
    check_alloc(vd::watch.allocate(vd::max_watch), "watch node list");
    // The list is cleared and then starts with node 1 as its single entry, so nwatch is 1 and
    // max_watch must be at least 1.
    vd::watch.fill(0);
    vd::nwatch = 1;
    vd::watch(1) = 1;
    reporting();
    // A link array that already exists keeps its contents. The others get one element, so that all
    // seven are allocated on return.
    for (auto* link : {&vd::link_pm2d, &vd::link_olf2pm, &vd::link_pm2olf, &vd::link_pm2frac, &vd::pmchanlink,
                       &vd::pmwelllink, &vd::pmtilelink})
        if (!link->allocated()) check_alloc(link->allocate(1), "domain link array");
    // The same buffers serve element values and values by unknown, so the larger count decides: ne
    // = 1000 and nunk = 600 give 1000.
    const int m = std::max({vd::ne, vd::nunk, 0});
    check_alloc(vd::dprop.allocate(m), "binary file scalar write buffers");
    check_alloc(vd::dr_prop.allocate(m), "binary file scalar write buffers");
    // The component index comes first, so the values of one element lie together, with six or
    // three rows as in the conductivity file entry.
    check_alloc(vd::dprop2.allocate(vd::kxterms ? 6 : 3, m), "binary file vector 2D write buffer");
}

// The file has to be opened before the existing files are entered, since catalogue() returns at
// once when the writer is not open. It also uses the element and node counts, so the model must
// have been read.
void open_output_catalogue() {
    if (!readerstate::outputcatalogue) return;
    // A continued run lists the files of the run it continues beside its own.
    if (vd::restart_sim >= 2)
        vd::outfilewriter.initcontinued(rt::rtrim(vd::prefix) + "o.tnw_output_files.txt");
    else
        vd::outfilewriter.init(rt::rtrim(vd::prefix) + "o.tnw_output_files.txt");
    catalogue();
}

}  // namespace tnw
