// Nodal mass storage report: named sets of porous-medium nodes whose solute mass in storage, its
// decay rate, the sorbed mass and its decay rate are summed per domain for every species.
#include "velmora/transport/nodalmassstoragemod.h"

#include <string>
#include <type_traits>

#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/serial/serialrecords.h"
#include "velmora/flow/thread_sums.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"
#include "velmora/transport/transport_series.h"

namespace tnw::nodalmassstoragemod {

namespace vd = vr_data;

// Going through thread_sums::add instead of a plain += is what lets bindnodalmassstorage redirect
// these sums into the partials of a threaded pass.
void MassStorage::accummassstorage(double s, double d, double sb, double sd) {
    thread_sums::add(storage, s);
    thread_sums::add(decayrate, d);
    thread_sums::add(sorbed, sb);
    thread_sums::add(sorbeddecayrate, sd);
}

void MassStorage::writemassstorage(SeriesLine& row) const {
    row.put(storage).put(decayrate).put(sorbed).put(sorbeddecayrate);
}

// The domain order and the conditions here must match the columns that openoutputfile declares, or
// the values end up under the wrong headings.
void MassStorageAll::writemassstorageall(SeriesLine& row) const {
    pm.writemassstorage(row);
    if (vd::dual_continuum) dual.writemassstorage(row);
    if (vd::fractures) frac.writemassstorage(row);
    if (vd::overland_flow) olf.writemassstorage(row);
}

// The sums are plain doubles one after the other, with no padding.
static_assert(std::is_standard_layout_v<MassStorage> && sizeof(MassStorage) == 4 * sizeof(double));
// values() hands out the four domains as one run of doubles. A member added to either struct
// without raising kValues stops the build here.
static_assert(std::is_standard_layout_v<MassStorageAll> &&
              sizeof(MassStorageAll) == MassStorageAll::kValues * sizeof(double));

double* MassStorageAll::values() {
    return &pm.storage;
}

// What is bound are addresses inside the elements of nodalms, so the array must not be reallocated
// while the partials are in use. With no sets nothing is bound.
void bindnodalmassstorage(thread_sums::Partials& sums) {
    for (int k = 1; k <= nodalmsobscount; ++k)
        sums.bind(nodalms(k).storage.values(), MassStorageAll::kValues);
}

// Clears all four domains whatever the model has, unlike NodalMassStorage::clear, so a set that
// was just initialised starts from zero everywhere.
void MassStorageAll::clearmassstorageall() {
    pm.clearmassstorage();
    dual.clearmassstorage();
    frac.clearmassstorage();
    olf.clearmassstorage();
}

void NodalMassStorage::destroy() {
    // Units still at -1 were never opened and have nothing to give back. The loop has to run
    // before the array holding the numbers is released.
    for (int u : units)
        if (u != -1) freeunit(u);
    units.deallocate();
    storage.clearmassstorageall();
    name.clear();
    chosennodes.deallocate();
}

void NodalMassStorage::init(const rt::Array<int>& nodes, std::string_view setname, int nsp) {
    // Runs first so that units of an earlier use are returned before their numbers are lost. It
    // also clears name, so setname must not be a view of this set's own name.
    destroy();
    subreaders::AllocGroup g;
    g(chosennodes, bitarraymod::bitarraysize(vd::nn));
    check_alloc(g.status, "Nodal mass storage active nodes array");
    for (int n : nodes) {
        // The bit set covers the porous-medium nodes only.
        if (n < 1 || n > vd::nn)
            input_error("Nodal mass storage set " + rt::rtrim(setname) + ": node " + std::to_string(n) +
                        " is outside 1.." + std::to_string(vd::nn) + ".");
        // Only membership is kept: a node listed twice sets the same bit again and counts once.
        bitarraymod::bitarrayset2(chosennodes, n);
    }
    name = rt::rtrim(setname);
    g(units, nsp);
    check_alloc(g.status, "Nodal mass storage unit number array");
    // With -1 in every entry, writeoutputfile writes nothing and destroy frees nothing until
    // openoutputfile has stored a real unit.
    units.fill(-1);
}

// There is no range check here, and the bit set is sized for nn nodes, so callers pass a
// porous-medium node number in 1..nn.
bool NodalMassStorage::chosen(int node) const {
    return bitarraymod::bitarraytest(chosennodes, node);
}

// A domain the model lacks is skipped here; its sums are already zero from init.
void NodalMassStorage::clear() {
    storage.pm.clearmassstorage();
    if (vd::dual_continuum) storage.dual.clearmassstorage();
    if (vd::fractures) storage.frac.clearmassstorage();
    if (vd::overland_flow) storage.olf.clearmassstorage();
}

void NodalMassStorage::accumulate(int domain, double s, double d, double sb, double sd) {
    // The codes do not follow the storage order: 2 is fractures and 3 is dual continuum, while
    // MassStorageAll holds the dual continuum before the fractures.
    switch (domain) {
        case 1:
            storage.pm.accummassstorage(s, d, sb, sd);
            break;
        case 2:
            storage.frac.accummassstorage(s, d, sb, sd);
            break;
        case 3:
            storage.dual.accummassstorage(s, d, sb, sd);
            break;
        case 4:
            storage.olf.accummassstorage(s, d, sb, sd);
            break;
        default:
            break;
    }
}

void NodalMassStorage::openoutputfiles() {
    for (int s = 1; s <= static_cast<int>(units.size()); ++s) openoutputfile(s);
}

void NodalMassStorage::openoutputfile(int species) {
    const std::string spec = rt::rtrim(vd::spname(species));
    int unit = 0;
    // Set and species both enter the file name, so set "a" with species "b" ends in
    // o.nodal_mass_storage.a.b.dat. Two sets of the same name would ask for the same files.
    openfilesmod::openplotblock(
        unit, openfilesmod::prefixname() + "o.nodal_mass_storage." + name + "." + spec + ".dat");
    units(species) = unit;
    struct Column {
        const char* name;
        const char* dimension;
    };
    auto columns = [species](std::initializer_list<Column> cs) {
        for (const Column& c : cs) plotmod::plotaddvartrans(species, c.name, c.dimension);
    };
    // Columns are declared in the order writemassstorageall puts the values: the time, then four
    // per domain. A model with porous medium and fractures alone has 1 + 8 columns.
    plotmod::plotaddvar("Time", "T");
    columns({{"Porous Media", "M"},
             {"PM decay rate", "M * T^-1"},
             {"PM sorbed", "M"},
             {"PM srb/dk rate", "M * T^-1"}});
    if (vd::dual_continuum)
        columns({{"Dual Continuum", "M"},
                 {"DC decay rate", "M * T^-1"},
                 {"DC sorbed", "M"},
                 {"DC srb/dk rate", "M * T^-1"}});
    if (vd::fractures)
        columns({{"Fractures", "M"},
                 {"F decay rate", "M * T^-1"},
                 {"F sorbed", "M"},
                 {"F srb/dk rate", "M * T^-1"}});
    if (vd::overland_flow)
        columns({{"Overland", "M"},
                 {"O decay rate", "M * T^-1"},
                 {"O sorbed", "M"},
                 {"O srb/dk rate", "M * T^-1"}});
    openfilesmod::writeplotheader(unit, "Title=", spec + " nodal mass storage: " + name, "Zone T=", spec);
}

void NodalMassStorage::writeoutputfile(int species, double time) const {
    const int unit = units(species);
    if (unit == -1) return;
    // 16 is the count with all four domains present; a model with fewer puts fewer values in the
    // row.
    SeriesLine row(time, 16);
    storage.writemassstorageall(row);
    row.write(unit);
}

}  // namespace tnw::nodalmassstoragemod

namespace tnw {

void readnodalmassstorage() {
    using namespace nodalmassstoragemod;
    nodalmsobscount = subreaders::read1<int>(vd::igen);
    // Each set takes a 40-character name, a count and a node record.
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, nodalmsobscount, 48 + 12 + 8,
                               0, "Nodal mass storage set count");
    subreaders::AllocGroup g;
    // The count is checked before it sizes this array, so a damaged count is tested against the
    // file first. The minimum per set is 48 + 12 + 8 = 68 bytes, hence 204 for three sets.
    g(nodalms, nodalmsobscount);
    check_alloc(g.status, "Nodal mass storage reporting array");
    for (NodalMassStorage& set : nodalms) {
        std::string setname;
        {
            // The reader lives in its own block so that it is destroyed before the next read on
            // the same unit.
            rt::RecordReader r(vd::igen);
            r.get(setname, 40);
        }
        const int n = subreaders::read1<int>(vd::igen);
        serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, n, 4, 0,
                                   "Nodes of nodal mass storage set " + rt::rtrim(setname));
        rt::Array<int> nodes;
        g(nodes, n);
        check_alloc(g.status, "Nodal mass storage node array");
        subreaders::readwhole(vd::igen, nodes);
        // The node list is needed only up to this call, which turns it into the set's bit set. nn
        // and nsptot must be known by now, as they size the bit set and the units.
        set.init(nodes, setname, vd::nsptot);
    }
}

}  // namespace tnw
