// Readers of the model files beside the general model file: array sizes, the porous-medium mesh,
// initial heads, element conductivities and the cut-off wall mesh and wall tables. The binary
// files are described once (Direction) so that the same code also writes them.
#include "velmora/reader/modelfiles.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

using modelarchive::Archive;
using modelarchive::Direction;
using modelarchive::ensure;
using modelarchive::model_file_name;
using modelarchive::SideFile;
namespace vd = vr_data;

// ---- array-size file ----

std::array<int*, 19> arraymaxsizes() {
    return {&vd::nja,
            &vd::nb,
            &vd::max_nn_obsw,
            &vd::max_table,
            &vd::max_tablef,
            &vd::max_tablec,
            &vd::max_table_et,
            &vd::max_table_mcc,
            &vd::max_table_bcc,
            &vd::max_npanel_ef,
            &vd::max_npa,
            &vd::max_sum_nbc1,
            &vd::max_nbc1_conc,
            &vd::max_sum_nbcmf,
            &vd::max_nbc2_mflux,
            &vd::max_nbc3_conc,
            &vd::max_sum_nbc3,
            &vd::max_nmslice_nodes,
            &vd::max_nintssv};
}

// The capacities are read before the general model file. None is negative, and those of lists
// whose items are stored in the general model file can be no larger than that file holds at 4
// bytes an item: nothing it describes could fill more. The matrix capacity nja and the unused
// bounds are only kept from being negative, and so are the table capacities (max_table to
// max_table_bcc): the zone tables grow with the rows read and are held to their capacity as each
// table's length is read; the wall tables, stored as one record of max_table rows a zone, have
// that record checked against the file where they are read.
static void check_array_sizes(const std::string& name) {
    static const char* const names[19] = {
        "nja",           "nb",           "max_nn_obsw",       "max_table",     "max_tablef",
        "max_tablec",    "max_table_et", "max_table_mcc",     "max_table_bcc", "max_npanel_ef",
        "max_npa",       "max_sum_nbc1", "max_nbc1_conc",     "max_sum_nbcmf", "max_nbc2_mflux",
        "max_nbc3_conc", "max_sum_nbc3", "max_nmslice_nodes", "max_nintssv"};
    const std::array<int*, 19> bounds = arraymaxsizes();
    const std::string gen = model_file_name("o.gen");
    std::error_code ec;
    const auto size = std::filesystem::file_size(gen, ec);
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        const int v = *bounds[k];
        const std::string item =
            "Input error reading file " + name + ": " + names[k] + " = " + std::to_string(v);
        if (v < 0) input_error(item + " is below 0");
        const bool stored = k != 0 && k != 1 && (k < 3 || k > 10);
        if (stored && !ec && static_cast<std::uintmax_t>(v) > size / 4)
            input_error(item + " is more than the " + std::to_string(size) + " bytes of " + gen +
                        " can hold at 4 bytes an item");
    }
}

void readarraymaxsizes() {
    const std::string name = model_file_name("o.siz");
    int u = getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(u, name, opt), name);
    const std::array<int*, 19> bounds = arraymaxsizes();
    for (int* b : bounds) checkfileread(rt::read_list(u, *b), name);
    freeunit(u);
    check_array_sizes(name);
}

// ---- porous-medium mesh ----

namespace {

// Blocks have 8 nodes, triangular prisms 6 and a tetrahedral mesh 4.
void check_nodes_per_element(const std::string& file) {
    const bool ok = vd::tetramesh ? vd::nln == 4 : (vd::nln == 6 || vd::nln == 8);
    if (!ok)
        input_error("Input error reading file " + file + ": nodes per element = " + std::to_string(vd::nln) +
                    (vd::tetramesh ? " (record 1), but a tetrahedral mesh has 4"
                                   : " (record 1), but elements have 8 (blocks) or 6 (prisms)"));
}

// The node file's surface element count and node sheets against the element file: point location
// walks ne2d elements per layer through nz - 1 layers.
void check_layers(const std::string& file) {
    auto fail = [&](const std::string& item, std::int64_t v, const std::string& why) {
        input_error("Input error reading file " + file + ": " + item + " = " + std::to_string(v) + " " + why);
    };
    if (vd::ne2d < 0 || vd::ne2d > vd::ne)
        fail(
            "surface element count", vd::ne2d,
            "(record 4) is outside 0.." + std::to_string(vd::ne) + ", the element count of the element file");
    if (vd::nz < 0 || vd::nz > vd::nn)
        fail("node sheet count nz", vd::nz, "(record 3) is outside 0.." + std::to_string(vd::nn));
    // The grid lines of a block mesh are sized by the node counts of each direction.
    if (vd::nx < 0 || vd::nx > vd::nn)
        fail("node count nx", vd::nx, "(record 3) is outside 0.." + std::to_string(vd::nn));
    if (vd::ny < 0 || vd::ny > vd::nn)
        fail("node count ny", vd::ny, "(record 3) is outside 0.." + std::to_string(vd::nn));
    if (vd::nz > 1 && static_cast<std::int64_t>(vd::nz - 1) * vd::ne2d > vd::ne)
        fail("surface element count", vd::ne2d,
             "(record 4) in " + std::to_string(vd::nz - 1) + " element layers is more than the " +
                 std::to_string(vd::ne) + " elements of the element file");
}

}  // namespace

// The species count sizes the concentration arrays of every unknown (nunk x nsptot values). The
// initial concentrations hold at least nn values per species (all but the last when the last is
// the age species): where that file is at hand, the count is checked against it before anything is
// sized by it. Without it no file holds a value per species, and the count is held to
// max_species_without_concentrations.
void check_species_count(const std::string& file) {
    const std::int64_t t = vd::nsptot;
    auto refuse = [&](const std::string& why) {
        input_error("Input error reading file " + file + ": species count = " + std::to_string(t) + " " +
                    why);
    };
    if (t < 0) refuse("is below 0");
    if (t == 0) return;
    const std::string ci = model_file_name("o.ci");
    std::error_code ec;
    const auto size = std::filesystem::file_size(ci, ec);
    if (ec) {
        if (t > max_species_without_concentrations)
            refuse("is outside 0.." + std::to_string(max_species_without_concentrations) +
                   ", the most species a model carries, with no initial concentrations in " + ci);
        return;
    }
    const std::int64_t need = (t - 1) * std::max<std::int64_t>(vd::nn, 1) * 8;
    if (need > static_cast<std::int64_t>(size))
        refuse("needs " + std::to_string(need) + " bytes of initial concentrations but " + ci + " holds " +
               std::to_string(size));
}

void pmmeshfiles(Direction dir) {
    {
        SideFile f(dir, model_file_name("o.coordinates_pm"));
        Archive& ar = f.ar();
        ar.rec(vd::nn);
        // Three coordinates of 8 bytes per node follow.
        modelarchive::check_count(ar, vd::nn, 1, 24, "Node count");
        ensure(ar, vd::x, vd::nn, "Nodal mesh arrays");
        ensure(ar, vd::y, vd::nn, "Nodal mesh arrays");
        ensure(ar, vd::z, vd::nn, "Nodal mesh arrays");
        ensure(ar, vd::elev, vd::nn, "Nodal mesh arrays");
        rt::Array2<double> xyz;
        check_alloc(xyz.allocate(3, std::max(vd::nn, 0)), "Nodal mesh arrays");
        if (ar.writing())
            for (int i = 1; i <= vd::nn; ++i)
                xyz(1, i) = vd::x(i), xyz(2, i) = vd::y(i), xyz(3, i) = vd::z(i);
        ar.rec(xyz);
        if (ar.reading()) {
            for (int i = 1; i <= vd::nn; ++i)
                vd::x(i) = xyz(1, i), vd::y(i) = xyz(2, i), vd::z(i) = xyz(3, i);
            vd::coordinates_moved();
        }
        xyz.deallocate();
        ar.rec(vd::nx, vd::ny, vd::nz, vd::nsptot);
        if (ar.reading()) check_species_count(f.name());
        ar.rec(vd::ne2d);
        ar.rec(vd::tetramesh);
        ar.rec(vd::gal_mode);
    }
    SideFile f(dir, model_file_name("o.elements_pm"));
    Archive& ar = f.ar();
    ar.rec(vd::nln);
    if (ar.reading()) check_nodes_per_element(f.name());
    if (vd::tetramesh) {
        if (ar.writing()) vd::netet = vd::ne;
        ar.rec(vd::netet);
        // The incidences and a zone number follow for every element.
        modelarchive::check_count(ar, vd::netet, 1, 4 * (vd::nln + 1), "Element count");
        if (ar.writing() && !(vd::intet.allocated() && vd::intet.size(2) == vd::netet)) vd::intet = vd::in;
        ensure(ar, vd::intet, vd::nln, vd::netet, "Elemental mesh arrays");
        ensure(ar, vd::iprop, vd::netet, "Elemental mesh arrays");
        ar.rec(vd::intet);
        modelarchive::check_record_length(ar, 4 * static_cast<std::int64_t>(vd::nln) * vd::netet,
                                          "Element incidences");
        ar.rec(vd::iprop);
        if (ar.reading()) {
            vd::ne = vd::netet;
            vd::in = vd::intet;
        }
    } else {
        ar.rec(vd::ne);
        modelarchive::check_count(ar, vd::ne, 1, 4 * (vd::nln + 1), "Element count");
        ensure(ar, vd::in, vd::nln, vd::ne, "Elemental mesh arrays");
        ensure(ar, vd::iprop, vd::ne, "Elemental mesh arrays");
        ar.rec(vd::in);
        modelarchive::check_record_length(ar, 4 * static_cast<std::int64_t>(vd::nln) * vd::ne,
                                          "Element incidences");
        ar.rec(vd::iprop);
    }
    if (ar.reading()) {
        modelarchive::check_values(vd::in, 1, vd::nn, "Element node number (record 3)", f.name());
        check_layers(model_file_name("o.coordinates_pm"));
    }
}

void readpmmeshfiles() {
    pmmeshfiles(Direction::read);
}

// ---- initial heads ----

namespace {

struct HeadBlock {
    const char* domain;
    int first, last;
};

std::vector<HeadBlock> head_blocks() {
    std::vector<HeadBlock> b;
    b.push_back({"porous medium", vd::pm_s, vd::pm_e});
    b.push_back({"subsurface cutoff wall", vd::wallnodestartpm, vd::wallnodeendpm});
    if (vd::nndual > 0) b.push_back({"dual continuum", vd::dual_s, vd::dual_e});
    if (vd::nnolf > 0) b.push_back({"surface", vd::olf_s, vd::olf_e});
    if (vd::nnfrac > 0) b.push_back({"fracture", vd::frac_s, vd::frac_e});
    if (vd::channn > 0) b.push_back({"channel", vd::chanstartnunk, vd::chanendnunk});
    if (vd::wellnn > 0) b.push_back({"well", vd::wellstartnunk, vd::wellendnunk});
    if (vd::tilenn > 0) b.push_back({"tile", vd::tilestartnunk, vd::tileendnunk});
    return b;
}

int open_heads(const std::string& name, bool write) {
    int u = getunit();
    modelarchive::open_unformatted(u, name, write ? Direction::write : Direction::read);
    return u;
}

// Reads hold(first..last) from the next record; false when the record is missing or short.
bool read_heads(int u, int first, int last, int& st) {
    st = 0;
    rt::RecordReader r(u, &st);
    if (st != 0) return false;
    if (last >= first) {
        modelarchive::check_range(last, first, vd::hold.ubound(), "Last unknown of an initial-head block",
                                  rt::file_name(u));
        r.get_n(&vd::hold(first), last - first + 1);
    }
    if (!r.ok()) st = r.status();
    return st == 0;
}

}  // namespace

void readinitialhead(const std::string& name) {
    const std::string trimmed = rt::rtrim(name);
    int u = open_heads(trimmed, false);
    for (const HeadBlock& b : head_blocks()) {
        int st = 0;
        if (!read_heads(u, b.first, b.last, st))
            input_error_stat(st,
                             std::string("Error reading ") + b.domain + " initial head from file " + trimmed);
    }
    freeunit(u);
}

void readinitialheadfromrestartfile(const std::string& name) {
    const std::string trimmed = rt::rtrim(name);
    int u = open_heads(trimmed, false);
    int st = 0;
    if (!read_heads(u, 1, vd::nunk, st))
        input_error_stat(st, "Error reading initial head from file " + trimmed);
    freeunit(u);
}

void writeinitialhead(const std::string& name) {
    int u = open_heads(rt::rtrim(name), true);
    for (const HeadBlock& b : head_blocks()) {
        rt::RecordWriter w(u);
        if (b.last >= b.first) w.put_n(&vd::hold(b.first), b.last - b.first + 1);
        w.end();
    }
    freeunit(u);
}

void writeinitialheadrestartfile(const std::string& name) {
    int u = open_heads(rt::rtrim(name), true);
    rt::RecordWriter w(u);
    if (vd::nunk > 0) w.put_n(&vd::hold(1), vd::nunk);
    w.end();
    freeunit(u);
}

// ---- element conductivities ----

void elemkfiles(Direction dir) {
    const bool rd = dir == Direction::read;
    const std::string pm = model_file_name("o.ElemK_pm." + vd::outputtimeindex(1));
    std::vector<rt::Array<double>*> c = {&vd::kxx, &vd::kyy, &vd::kzz};
    if (vd::kxterms) c.insert(c.end(), {&vd::kxy, &vd::kyz, &vd::kzx});
    if (rd) {
        for (auto* a : c)
            modelarchive::check_range(vd::ne, 0, a->ubound(), "Element count of the K arrays", pm);
        if (vd::kxterms)
            tnwbinaryfilemod::read_r8_tensor(pm, vd::ne, vd::kxx, vd::kyy, vd::kzz, vd::kxy, vd::kyz,
                                             vd::kzx);
        else
            tnwbinaryfilemod::read_r8_vec3(pm, vd::ne, vd::kxx, vd::kyy, vd::kzz);
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx0(e) = vd::kxx(e);
            vd::kyy0(e) = vd::kyy(e);
            vd::kzz0(e) = vd::kzz(e);
        }
        rt::write_line(rt::stdout_unit, "Variable K read from file: " + pm);
    } else {
        rt::Array2<double> items;
        check_alloc(items.allocate(std::max(vd::ne, 0), static_cast<int>(c.size())),
                    "elemental K work array");
        for (std::size_t k = 0; k < c.size(); ++k)
            for (int e = 1; e <= vd::ne; ++e) items(e, static_cast<int>(k) + 1) = (*c[k])(e);
        tnwbinaryfilemod::write_r8_2d(pm, "element K", 1, vd::ne, items);
    }
    if (!vd::dual_continuum) return;
    const std::string dual = model_file_name("o.ElemK_dual." + vd::outputtimeindex(1));
    int nd = 0;
    for (int e = 1; e <= vd::ne; ++e)
        if (vd::iprop_dual(e) > 0) ++nd;
    const int ncol = vd::kxterms ? 6 : 3;
    rt::Array2<double> work;
    check_alloc(work.allocate(nd, ncol), "dual continuum elemental K work array");
    rt::Array<double>* cols[6] = {&vd::kxx, &vd::kyy, &vd::kzz, &vd::kxy, &vd::kyz, &vd::kzx};
    if (rd) tnwbinaryfilemod::read_r8_2d(dual, nd, work);
    int p = 0;
    for (int e = 1; e <= vd::ne; ++e) {
        if (vd::iprop_dual(e) <= 0) continue;
        ++p;
        for (int k = 1; k <= ncol; ++k) {
            if (rd)
                (*cols[k - 1])(vd::ne + e) = work(p, k);
            else
                work(p, k) = (*cols[k - 1])(vd::ne + e);
        }
    }
    if (rd)
        rt::write_line(rt::stdout_unit, "Variable K dual read from file: " + dual);
    else
        tnwbinaryfilemod::write_r8_2d(dual, "dual element K", 1, nd, work);
}

void readelemkfromfile() {
    elemkfiles(Direction::read);
}

// ---- cut-off walls ----

void pmwallmeshfile(Direction dir) {
    const std::string name = model_file_name("o.wall_coordinates_pm");
    if (dir == Direction::read && !rt::file_exists(name))
        input_error(
            "Unable to locate subsurface cutoff wall file " + name +
            ".\nPlease check that this file exists in the current directory and rerun zelk if it does not.");
    SideFile f(dir, name);
    Archive& ar = f.ar();
    int nelem = vd::ne, nnode = vd::nn;
    ar.rec(vd::numwallnodepm);
    ar.rec(nelem);
    ar.rec(nnode);
    ar.rec(vd::wallelemidmaxpm);
    // The wall node links, the element links and a row of wall element links per node follow.
    modelarchive::check_count(ar, vd::numwallnodepm, 0, 4, "Wall node count");
    modelarchive::check_count(ar, vd::wallelemidmaxpm, 0, 4 * static_cast<std::int64_t>(std::max(nnode, 1)),
                              "Largest wall element id");
    if (ar.reading()) {
        if (nelem != vd::ne)
            input_error("Number of mesh elements does not match number of elements in file " + name +
                        ".\nPlease check your mesh and rerun zelk if necessary.");
        if (nnode != vd::nn)
            input_error("Number of mesh nodes does not match number of nodes in file " + name +
                        ".\nPlease check your mesh and rerun zelk if necessary.");
    }
    ensure(ar, vd::linkpmwallelem, nelem, "Subsurface cutoff wall arrays");
    ensure(ar, vd::linkwallnodepm, vd::numwallnodepm, "Subsurface cutoff wall arrays");
    ensure(ar, vd::linkpmwallnode, nnode, std::max(vd::wallelemidmaxpm, 0), "Subsurface cutoff wall arrays");
    ar.rec(vd::linkwallnodepm);
    ar.rec(vd::linkpmwallelem);
    ar.rec(vd::linkpmwallnode);
}

void readpmwallmeshfile() {
    pmwallmeshfile(Direction::read);
}

void tvwallk(Archive& ar) {
    ar.rec(vd::tvwallkcount);
    if (vd::tvwallkcount <= 0) return;
    int maxpoints = 0, total = 0;
    if (ar.writing()) {
        for (int k = 1; k <= vd::tvwallkcount; ++k) maxpoints = std::max(maxpoints, vd::tvwallk(k).n);
        total = vd::tvwallkelemptr(vd::tvwallkcount + 1) - 1;
    }
    ar.rec(maxpoints);
    ar.rec(total);
    // The longest series, a time and a value per point, and the elements of all the sets.
    modelarchive::check_count(ar, vd::tvwallkcount, 0, modelarchive::min_record,
                              "Time-varying wall K set count");
    modelarchive::check_count(ar, maxpoints, 0, 16, "Points of the longest time-varying wall K series");
    modelarchive::check_count(ar, total, 0, 4, "Elements of the time-varying wall K sets");
    const char* label = "Time varying subsurface cutoff wall interface K arrays";
    if (ar.reading()) {
        check_alloc(vd::tvwallk.allocate(vd::tvwallkcount), label);
        check_alloc(vd::tvwallkelemptr.allocate(vd::tvwallkcount + 1), label);
        check_alloc(vd::tvwallkelem.allocate(std::max(total, 0)), label);
        check_alloc(vd::tvwallkbesttime.allocate(vd::ne), label);
        vd::tvwallkelemptr(1) = 1;
        vd::tvwallkbesttime.fill(-std::numeric_limits<double>::max());
    }
    std::vector<double> times(static_cast<std::size_t>(std::max(maxpoints, 0)));
    std::vector<double> values(times.size());
    const std::string file = rt::file_name(ar.unit());
    for (int k = 1; k <= vd::tvwallkcount; ++k) {
        int p = ar.writing() ? vd::tvwallk(k).n : 0;
        int q = ar.writing() ? vd::tvwallkelemptr(k + 1) - vd::tvwallkelemptr(k) : 0;
        ar.rec(p);
        ar.rec(q);
        if (ar.reading()) {
            // The counts size the work arrays and the element list: a table longer than announced
            // or more elements than the total would write past them.
            modelarchive::check_range(p, 0, maxpoints, "Point count of a wall conductivity table", file);
            modelarchive::check_range(q, 0, total - vd::tvwallkelemptr(k) + 1,
                                      "Element count of a wall conductivity table", file);
            vd::tvwallkelemptr(k + 1) = vd::tvwallkelemptr(k) + q;
        } else {
            for (int i = 1; i <= p; ++i) {
                times[static_cast<std::size_t>(i - 1)] = vd::tvwallk(k).gettime(i);
                values[static_cast<std::size_t>(i - 1)] = vd::tvwallk(k).value(i);
            }
        }
        {
            rt::Array<double> t, v;
            t.vec().assign(times.begin(), times.begin() + p);
            v.vec().assign(values.begin(), values.begin() + p);
            ar.rec(t);
            ar.rec(v);
            std::copy(t.begin(), t.end(), times.begin());
            std::copy(v.begin(), v.end(), values.begin());
        }
        ar.rec(modelarchive::section(vd::tvwallkelem, vd::tvwallkelemptr(k), vd::tvwallkelemptr(k + 1) - 1));
        if (ar.reading()) {
            for (int i = vd::tvwallkelemptr(k); i < vd::tvwallkelemptr(k + 1); ++i)
                modelarchive::check_range(vd::tvwallkelem(i), 1, vd::ne,
                                          "Element of a wall conductivity table", file);
            vd::tvwallk(k).init2(p, times.data(), values.data());
        }
    }
}

void readtvwallk() {
    Archive ar(vd::igen, Direction::read);
    tvwallk(ar);
}

}  // namespace tnw
