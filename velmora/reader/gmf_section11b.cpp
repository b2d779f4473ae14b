// Section 11 of the general model file, second part: zoned solute sources, the initial
// concentrations (a transport restart file or "o.ci"), transport solver and flux-limiter
// settings, the first-, second- and third-type transport boundary conditions with their
// per-unknown flags, the fracture third-type condition, fracture and overland dispersivities,
// dissolving immiscible sources, detection thresholds and the sub-readers that end the transport
// block; then, for every model, the grid-type code and the biogeochemistry input.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_sections9to12.h"
#include "velmora/reader/gmf_subwriters.h"
#include "velmora/reader/subreaders_biogeo.h"
#include "velmora/reader/subreaders_fvolconc.h"
#include "velmora/transport/concstatefile.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::Text;
namespace vd = vr_data;

namespace {

// One record of the values behind the pointers, in order.
void values_rec(Archive& ar, const std::vector<double*>& v) {
    // The caller's list is the record layout, and the same list serves both directions, which
    // keeps reading and writing in step. The pointers lead into model arrays, so these must not be
    // reallocated between building the list and this call.
    if (ar.reading()) {
        rt::RecordReader r(ar.unit());
        for (double* p : v) r.get(*p);
    } else {
        rt::RecordWriter w(ar.unit());
        for (double* p : v) w.put(*p);
        w.end();
    }
}

// Sizes a three-way array for either direction. Negative extents count as 0. When writing, an
// array that already has the right extents is kept, because it holds the values about to be
// written; when reading, it is allocated afresh even if the extents match.
template <class T>
void ensure3(const Archive& ar, rt::Array3<T>& a, std::int64_t n1, std::int64_t n2, std::int64_t n3,
             const char* label) {
    n1 = std::max<std::int64_t>(n1, 0), n2 = std::max<std::int64_t>(n2, 0),
    n3 = std::max<std::int64_t>(n3, 0);
    if (ar.writing() && a.allocated() && a.size(1) == n1 && a.size(2) == n2 && a.size(3) == n3) return;
    check_alloc(a.allocate(n1, n2, n3), label);
}

// The panel count comes first because it sizes the tables, then the zones follow with a flag each
// and, for flagged zones, their panels. The saturation thresholds close the section. With
// exponential_q on, only the zone flags are in the file: no count, no panels and no thresholds.
void zero_order_sources(Archive& ar) {
    const int Z = zones_total(), S = vd::nspeciesmob;
    ensure(ar, vd::zoned_zero_source, Z, "Zero order source arrays 1");
    // P0 sizes the panel arrays only; it is not kept apart from their extent.
    int p0 = vd::ton_bc0.allocated() ? static_cast<int>(vd::ton_bc0.size(2)) : 0;
    if (!vd::exponential_q) {
        ar.rec(p0);
        // The most panels of a zone, a record each.
        if (Z > 0)
            modelarchive::check_count(ar, p0, 0, modelarchive::min_record,
                                      "Panels of the zero-order sources");
        const char* l = "Zero order source arrays 2";
        ensure(ar, vd::npanels_bc0, Z, l);
        ensure(ar, vd::ton_bc0, Z, p0, l);
        ensure(ar, vd::toff_bc0, Z, p0, l);
        ensure3(ar, vd::mass_bc0, Z, p0, S, l);
        ensure3(ar, vd::partition_coeff_bc0, Z, p0, S, l);
        ensure(ar, vd::sat_thresh_bc0, S, l);
        // The fill has to precede the zone loop, which replaces it panel by panel. With p0 = 3 and
        // a zone of one panel, panels 2 and 3 of that zone keep -1.
        if (ar.reading()) vd::partition_coeff_bc0.fill(-1.0);
    }
    for (int z = 1; z <= Z; ++z) {
        lrec(ar, vd::zoned_zero_source(z));
        if (!vd::zoned_zero_source(z)) continue;
        if (ar.reading()) vd::zoned_zero_source_exists = true;
        if (vd::exponential_q) continue;
        // The zone's count may not exceed p0, the second extent of the panel tables, or the loop
        // below would index past them.
        ar.rec(vd::npanels_bc0(z));
        if (ar.reading())
            modelarchive::check_range(vd::npanels_bc0(z), 0, p0, "Zero-order source panel count", gen_file);
        for (int p = 1; p <= vd::npanels_bc0(z); ++p) {
            // One record per panel: on time, off time, the masses of all species, then all
            // partition coefficients. With S = 2 that is six values, the two masses before the two
            // coefficients.
            std::vector<double*> v{&vd::ton_bc0(z, p), &vd::toff_bc0(z, p)};
            for (int k = 1; k <= S; ++k) v.push_back(&vd::mass_bc0(z, p, k));
            for (int k = 1; k <= S; ++k) v.push_back(&vd::partition_coeff_bc0(z, p, k));
            values_rec(ar, v);
        }
    }
    if (!vd::exponential_q) ar.rec(vd::sat_thresh_bc0);
}

// Unlike the zero-order sources, the switch and the panel count are records here in every case,
// and the zone flags follow even with the switch off. The tables are sized between them, after the
// count has been checked.
void first_order_sources(Archive& ar) {
    const int Z = zones_total(), S = vd::nspeciesmob, P = vd::max_npanel_bc_fost;
    ar.rec(vd::first_order_source_term);
    ar.rec(vd::max_npanel_bc_fost);
    if (Z > 0)
        modelarchive::check_count(ar, vd::max_npanel_bc_fost, 0, modelarchive::min_record,
                                  "Panels of the first-order sources");
    // Taken after the record above so that it carries the value from the file, which sizes the
    // tables and bounds the zone counts.
    const int np = vd::max_npanel_bc_fost;
    ensure(ar, vd::zoned_first_source, Z, "First order source arrays 1");
    (void)P;
    if (vd::first_order_source_term) {
        ensure(ar, vd::npanels_bc_fost, Z, "First order source arrays 2");
        ensure(ar, vd::ton_bc_fost, Z, np, "First order source arrays 3");
        ensure(ar, vd::toff_bc_fost, Z, np, "First order source arrays 3");
        ensure3(ar, vd::cmax_bc_fost, Z, np, S, "First order source arrays 3");
        ensure3(ar, vd::kmt, Z, np, S, "First order source arrays 3");
    }
    for (int z = 1; z <= Z; ++z) {
        lrec(ar, vd::zoned_first_source(z));
        if (!vd::zoned_first_source(z)) continue;
        // The panel arrays exist only with the switch on: a zone flagged without it cannot be kept.
        if (!vd::first_order_source_term)
            input_error("Material zone " + std::to_string(z) +
                        " has a first-order source, but first-order sources are switched off, in file " +
                        modelarchive::model_file_name(gen_file));
        ar.rec(vd::npanels_bc_fost(z));
        if (ar.reading())
            modelarchive::check_range(vd::npanels_bc_fost(z), 0, np, "First-order source panel count",
                                      gen_file);
        for (int p = 1; p <= vd::npanels_bc_fost(z); ++p) {
            // Here the two quantities alternate by species, so S = 2 gives on time, off time, cmax
            // and kmt of species 1, then cmax and kmt of species 2. The zero-order records group
            // them by quantity instead, and the two layouts cannot be exchanged.
            std::vector<double*> v{&vd::ton_bc_fost(z, p), &vd::toff_bc_fost(z, p)};
            for (int k = 1; k <= S; ++k) {
                v.push_back(&vd::cmax_bc_fost(z, p, k));
                v.push_back(&vd::kmt(z, p, k));
            }
            values_rec(ar, v);
        }
    }
}

// Writes the old state in the layout readconcfromfile takes (the writer of that layout writes the
// new state, so the two are exchanged around it).
void write_old_concentrations(int unit) {
    // Four pairs are exchanged: the concentrations, the two solid phases and the immobile zone.
    // Leaving one out would put its new state into a file meant to hold the old one.
    std::swap(vd::cold, vd::cnew);
    std::swap(vd::csolid_old, vd::csolid);
    std::swap(vd::csolid_dual_old, vd::csolid_dual);
    std::swap(vd::cimold, vd::cimnew);
    saveconctofile(unit);
    // The same exchanges again bring the model back to its state before the call. A pair added
    // above must be added here too.
    std::swap(vd::cold, vd::cnew);
    std::swap(vd::csolid_old, vd::csolid);
    std::swap(vd::csolid_dual_old, vd::csolid_dual);
    std::swap(vd::cimold, vd::cimnew);
}

// The records of the concentration file follow from switches of the general model file; a
// combination whose records have no array to read them into is refused with the switch named.
void check_concentration_layout(const std::string& name) {
    // The counts are widened to 64 bits before they are multiplied, since nunk * T can exceed a
    // 4-byte integer. The function reads nothing; it has to run before readconcfromfile so that a
    // missing array is reported by its switch.
    const std::int64_t T = vd::nsptot, nunk = vd::nunk, nn = vd::nn;
    const std::string gen = modelarchive::model_file_name("o.gen");
    if (vd::dual_porosity || vd::isotope_fractionation) {
        // The immobile record needs a full set of species blocks: nunk = 1000 and two species need
        // 2000 values. Isotope fractionation asks for the same record, so it fails here if
        // concentration_arrays sized nothing because dual porosity is off.
        if (vd::cimold.size() < nunk * T) {
            const std::string sw = vd::dual_porosity ? "dual_porosity = T" : "isotope_fractionation = T";
            input_error("Input error reading file " + gen + ": " + sw +
                        " (section 2) asks for an immobile-zone " +
                        "record in the initial concentration file " + name + ", but " +
                        (vd::dual_porosity
                             ? "the immobile-zone concentrations hold " + std::to_string(vd::cimold.size()) +
                                   " values, not nunk * nsptot = " + std::to_string(nunk * T)
                             : std::string("dual porosity is off: there are no immobile-zone "
                                           "concentrations")));
        }
    }
    // The loop stops at the smaller of the two species counts. Species that are not colloids are
    // passed over, as they ask for no solid-phase record.
    for (int s = 1; s <= vd::nsptot && s <= vd::nspeciesmob; ++s) {
        if (!vd::is_colloid.allocated() || s > vd::is_colloid.ubound() || !vd::is_colloid(s)) continue;
        // The solid-phase arrays are blocks of nn values per species, so species s needs at least
        // nn * s of them: with nn = 500, species 3 needs 1500. The dual array is tested only with
        // a dual continuum.
        const bool pm = vd::csolid_old.size() >= nn * s;
        const bool dual = !vd::dual_continuum || vd::csolid_dual_old.size() >= nn * s;
        if (!pm || !dual)
            input_error("Input error reading file " + gen + ": species " + std::to_string(s) +
                        " is a colloid, asking for a solid-phase record in the initial concentration file " +
                        name + ", but colloid_transport = F: there are no solid-phase concentrations");
    }
}

// Handles the initial concentrations in either direction on a unit of their own, apart from the
// unit of ar. Which layout applies depends on whether an age species is present beside others.
void load_concentrations(Archive& ar, const std::string& name) {
    int unit = 0;
    newfileunitmod::getunit(unit);
    // Opened as an existing file when reading: a missing one is reported by name, not created.
    modelarchive::open_unformatted(unit, name, ar.direction());
    if (ar.reading()) rt::rewind(unit);
    // A second archive on the new unit, with the direction of the first, lets the age case write
    // its record by the same means as the model file.
    Archive c(unit, ar.direction());
    const int T = vd::nsptot;
    // With T = 3 and nunk = 1000 the age case writes values 1 to 2000 and leaves out the block of
    // the third species. If the age is the only species, T = 1, there is nothing before it, and
    // the ordinary layout is used.
    if ((vd::travel_time || vd::mean_age) && T > 1) {
        // All species but the last; the age species last keeps 0. A file of either layout is read:
        // the state file this program writes or one record of the species before the age.
        if (ar.reading())
            readageconcfromfile(unit);
        else
            c.rec(modelarchive::section(vd::cold, 1, static_cast<std::int64_t>(T - 1) * vd::nunk));
    } else if (ar.reading()) {
        check_concentration_layout(name);
        readconcfromfile(unit);
    } else {
        write_old_concentrations(unit);
    }
    // The unit of the initial concentrations stays with the reader; a written file is closed.
    if (ar.writing()) freeunit(unit);
}

void initial_concentrations(Archive& ar) {
    // Three outcomes follow from the flag. When set, the next record names the restart file. When
    // clear, the model's own concentration file is used, but only for restart_sim up to 1; above
    // that, no concentrations are loaded here. The name must be read before it is used to open the
    // file.
    ar.rec(vd::krestarc);
    if (vd::krestarc) {
        ar.rec(Text{vd::transport_restart_file_name, 256});
        load_concentrations(ar, rt::rtrim(vd::transport_restart_file_name));
    } else if (vd::restart_sim <= 1) {
        load_concentrations(ar, modelarchive::model_file_name("o.ci"));
    }
}

void solver_settings(Archive& ar) {
    ar.rec(vd::restolc);
    ar.rec(vd::resreltolc);
    ar.rec(vd::checkinitconvc);
    ar.rec(vd::isolv_infoc);
    ar.rec(vd::upstrvel);
    // This record exists only with the switch above on, while the flux-limiter limits at the end
    // are present whether or not the limiter is used.
    if (vd::upstrvel) ar.rec(vd::almax, vd::betmax, vd::gammax);
    ar.rec(vd::flux_limiter);
    // gb2 is sized in every case; the other three work arrays are needed only with the limiter on.
    ensure(ar, vd::gb2, vd::nunk, "Flux limiter array 1");
    if (vd::flux_limiter) {
        ensure(ar, vd::delconc, vd::nunk, "Flux limiter array 2");
        ensure(ar, vd::rdiag, vd::nunk, "Flux limiter array 2");
        ensure(ar, vd::iups2, vd::nunk, "Flux limiter array 2");
    }
    ar.rec(vd::maxiter_flim, vd::resmax_flim, vd::delmax_flim);
}

// The clock seed: day, month, hour, minute and second as one number, in single precision.
std::uint32_t clock_seed() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // For the 15th of March at 10:20:30 the sum is 1503102030. Single precision has steps of 128
    // at this size, so the value becomes 1503102080, and runs started a few seconds apart can get
    // the same seed.
    const float v = static_cast<float>(tm.tm_mday) * 1e8f + static_cast<float>(tm.tm_mon + 1) * 1e6f +
                    static_cast<float>(tm.tm_hour) * 1e4f + static_cast<float>(tm.tm_min) * 100.0f +
                    static_cast<float>(tm.tm_sec);
    // Up to 3.2e9: wider than a 4-byte signed integer, so taken as unsigned.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

void draw_random_numbers() {
    // Allocated here, where the numbers are first written; the set-up keeps what exists.
    if (!vd::my_random_number.allocated() || vd::my_random_number.size() != vd::nbc1tot)
        check_alloc(vd::my_random_number.allocate(vd::nbc1tot),
                    "Random number array for the random Dirichlet concentrations.");
    // A nonzero rand_conc_seed makes the generator start from the same point in every run. With 0
    // the clock supplies the seed, and the numbers change between runs.
    std::mt19937 gen(vd::rand_conc_seed != 0 ? static_cast<std::uint32_t>(vd::rand_conc_seed) : clock_seed());
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (double& x : vd::my_random_number) {
        // The distribution can return 0, and rounding in single precision can yield 1. Starting
        // from 0 forces a first draw, and the loop repeats until the value lies strictly between
        // the two.
        float f = 0.0f;
        while (f <= 0.0f || f >= 1.0f) f = u(gen);
        x = f;
    }
}

// Node list of zone z from position k on, checked against the room of the list. Each entry is an
// unknown of the model, lowest..nunk (a lowest of 0 lets an entry 0 stand for no node).
void zone_nodes(Archive& ar, int& count, rt::Array<int>& list, int& k, int capacity, const char* what,
                int zone, const char* entry, int lowest) {
    // All zones share one list, and k is the caller's running position in it. A zone of three
    // nodes starting at k = 1 leaves k = 4 for the next zone. The caller must therefore go through
    // the zones in order and set k itself before the first.
    ar.rec(count);
    if (ar.reading()) {
        modelarchive::check_range(count, 0, capacity, what, gen_file);
        // The count alone may fit while the sum does not. With room for 10 and k = 8, seven places
        // are taken, so a count of 5 would need 12 and is refused. The check comes before the
        // first entry is stored.
        modelarchive::check_capacity(static_cast<std::int64_t>(k) - 1 + count, capacity, what, gen_file);
    }
    for (int j = 1; j <= count; ++j) {
        ar.rec(list(k));
        // The entry's name is formed only for the message.
        if (ar.reading() && (list(k) < lowest || list(k) > vd::nunk))
            modelarchive::check_range(
                list(k), lowest, vd::nunk,
                std::string(entry) + " " + std::to_string(zone) + ", entry " + std::to_string(j),
                rt::file_name(ar.unit()));
        ++k;
    }
}

// The count is checked against the panel extent of the tables before the caller uses it as a loop
// limit.
void panels_count(Archive& ar, int& n, int capacity, const char* what) {
    ar.rec(n);
    if (ar.reading()) modelarchive::check_range(n, 0, capacity, what, gen_file);
}

// The zone count is read here, but the extents for panels and nodes, max_nbc1_conc and
// max_sum_nbc1, are not; they must be known before this point. The arrays are sized even if
// nbc1tot is 0, in which case the two counts are the only records.
void first_type(Archive& ar) {
    const int S = vd::nspeciesmob;
    ar.rec(vd::nbc1tot);
    ar.rec(vd::nbc1_zones);
    modelarchive::check_count(ar, vd::nbc1_zones, 0, modelarchive::min_record,
                              "First-type transport zone count");
    const int nz = vd::nbc1_zones, mp = vd::max_nbc1_conc;
    const char* l = "First-type transport arrays";
    ensure(ar, vd::nbc1, nz, l);
    ensure(ar, vd::node_bc1, vd::max_sum_nbc1, l);
    ensure(ar, vd::nbc1_conc, nz, l);
    for (auto* a : {&vd::ton_bc1, &vd::toff_bc1, &vd::conc_bc1, &vd::conc_bc1mem})
        ensure3(ar, *a, nz, mp, S, l);
    ensure(ar, vd::current_bc1_conc, nz, S, l);
    for (auto* a : {&vd::zone_bc1_active, &vd::nbc1_init, &vd::nbc1_tnw}) ensure(ar, *a, nz, l);
    for (auto* a : {&vd::nbc1_mapping_file, &vd::nbc1_cdata_file, &vd::nbc1_outnode_set, &vd::nbc1_cout_file})
        ensure(ar, *a, nz, l);
    if (vd::nbc1tot > 0) {
        // The initial flags of all zones come first, as a run of records. The flags of the second
        // loop are each followed directly by four file names when set, so the two loops cannot be
        // merged.
        for (int z = 1; z <= nz; ++z) lrec(ar, vd::nbc1_init(z));
        for (int z = 1; z <= nz; ++z) {
            lrec(ar, vd::nbc1_tnw(z));
            if (!vd::nbc1_tnw(z)) continue;
            ar.rec(Text{vd::nbc1_mapping_file(z), 300});
            ar.rec(Text{vd::nbc1_cdata_file(z), 300});
            ar.rec(Text{vd::nbc1_outnode_set(z), 300});
            ar.rec(Text{vd::nbc1_cout_file(z), 300});
        }
        ar.rec(vd::rand_conc_used);
        // The numbers themselves are not in the file. Reading draws them, one for each of the
        // nbc1tot nodes, after nbc1tot and the seed are known; writing leaves them alone.
        if (vd::rand_conc_used) {
            ar.rec(vd::c_sat, vd::c_ref, vd::c_rand_percent);
            if (ar.reading()) draw_random_numbers();
        }
        // The zone node lists and panel counts are present once per species; each repetition
        // replaces the previous one.
        for (int s = 1; s <= S; ++s) {
            // k starts again for each species, so the repeated node lists fall on the same places
            // rather than extending the list. The panel tables have a species index and keep the
            // values of every species, but the node and panel counts are those of the last one
            // read.
            int k = 1;
            for (int z = 1; z <= nz; ++z) {
                zone_nodes(ar, vd::nbc1(z), vd::node_bc1, k, vd::max_sum_nbc1,
                           "First-type transport zone node count", z, "Unknown of first-type transport zone",
                           0);
                panels_count(ar, vd::nbc1_conc(z), mp, "First-type transport zone panel count");
                for (int p = 1; p <= vd::nbc1_conc(z); ++p) {
                    ar.rec(vd::ton_bc1(z, p, s));
                    ar.rec(vd::toff_bc1(z, p, s));
                    ar.rec(vd::conc_bc1(z, p, s));
                }
            }
        }
    }
}

// Per-unknown flags by domain block; blocks gives the blocks present, in file order.
void unknown_flags(Archive& ar, rt::Array<std::uint8_t>& flags,
                   const std::vector<std::pair<int, int>>& blocks) {
    for (const auto& [s, e] : blocks) {
        // A block whose end lies before its start is empty and passes the check, for example 1..0.
        // A block with entries must lie within the flags, which have nunk places. The record is
        // passed in both cases, so the caller's list alone decides how many records there are.
        if (e >= s && (s < 1 || e > vd::nunk))
            input_error("Unknown block " + std::to_string(s) + ".." + std::to_string(e) +
                        " lies outside 1.." + std::to_string(vd::nunk) + ".");
        ar.rec(logicals(flags, s, e));
    }
}

// Follows the pattern of the first type, with zones, nodes and panels repeated per species, but
// its tables are sized only when nbc2tot is above 0. The per-species sums are needed without any
// such zone, so they are sized outside that branch.
void second_type(Archive& ar) {
    const int S = vd::nspeciesmob;
    ar.rec(vd::spec_zero_conc_inflow);
    ar.rec(vd::nbc2tot);
    ar.rec(vd::nbc2_zones);
    modelarchive::check_count(ar, vd::nbc2_zones, 0, modelarchive::min_record,
                              "Second-type mass-flux zone count");
    ensure(ar, vd::cflbcmf, S, "Second-type mass-flux cflbcmf array");
    if (vd::nbc2tot > 0) {
        const int nz = vd::nbc2_zones, mp = vd::max_nbc2_mflux;
        const char* l = "Second-type mass-flux transport arrays";
        ensure(ar, vd::nbcmf, nz, l);
        ensure(ar, vd::node_bc2, vd::max_sum_nbcmf, l);
        // mflux_norm runs parallel to node_bc2, one factor per list entry. It is filled by a
        // single record after the species loop rather than zone by zone.
        ensure(ar, vd::mflux_norm, vd::max_sum_nbcmf, l);
        ensure(ar, vd::nbc2_mflux, nz, l);
        for (auto* a : {&vd::ton_bc2, &vd::toff_bc2, &vd::mflux_bc2, &vd::mflux_temp})
            ensure3(ar, *a, nz, mp, S, l);
        ensure(ar, vd::current_bc2_rate, nz, S, l);
        ensure(ar, vd::zone_bc2_active, nz, l);
        ar.rec(vd::interp_mass_flux);
        for (int s = 1; s <= S; ++s) {
            // As in first_type, each species fills the node list from the start. The lowest entry
            // allowed is 1 here, so a 0 for no node is refused.
            int k = 1;
            for (int z = 1; z <= nz; ++z) {
                zone_nodes(ar, vd::nbcmf(z), vd::node_bc2, k, vd::max_sum_nbcmf,
                           "Second-type transport zone node count", z,
                           "Unknown of second-type transport zone", 1);
                panels_count(ar, vd::nbc2_mflux(z), mp, "Second-type transport zone panel count");
                for (int p = 1; p <= vd::nbc2_mflux(z); ++p) {
                    ar.rec(vd::ton_bc2(z, p, s));
                    ar.rec(vd::toff_bc2(z, p, s));
                    ar.rec(vd::mflux_bc2(z, p, s));
                    // A panel of the temperature species has a fourth record. The flags come from
                    // the species file, so that file must be read before this section, or the
                    // records would be counted wrongly.
                    if (vd::is_temperature(s)) ar.rec(vd::mflux_temp(z, p, s));
                }
            }
        }
        ar.rec(vd::mflux_norm);
    }
    ensure(ar, vd::cflbcmf_flowbcformat, S, "Second-type mass-flux transport arrays - flow bc format");
    ensure(ar, vd::mflux_temp_flowbcformat, S, "Second-type heat-flux transport arrays - flow bc format");
    ensure(ar, vd::mflux_unifout_dissolved, S, "Second-type uniform mass removal transport arrays");
    ensure(ar, vd::mflux_unifout_adsorbed, S, "Second-type uniform mass removal transport arrays");
}

// The per-unknown flags stand between the zone count and the zones and are present even if nbc3tot
// is 0. This type lists element faces instead of nodes, so an entry is a pair of element and face.
void third_type(Archive& ar) {
    const int S = vd::nspeciesmob;
    ar.rec(vd::nbc3tot);
    ensure(ar, vd::cflbc3, S, "Third-type cflbc3 array");
    ensure(ar, vd::cflbc3m, S, "Third-type cflbc3 array");
    ar.rec(vd::nbc3_zones);
    modelarchive::check_count(ar, vd::nbc3_zones, 0, modelarchive::min_record,
                              "Third-type transport zone count");
    ar.rec(vd::force_connectflow_bc3);
    const int nz = vd::nbc3_zones, mp = vd::max_nbc3_conc;
    const char* l = "Third-type transport arrays";
    for (auto* a : {&vd::nbc3, &vd::nbc3_conc, &vd::nbc3_case}) ensure(ar, *a, nz, l);
    ensure(ar, vd::iel_bc3, vd::max_sum_nbc3, l);
    ensure(ar, vd::iface_bc3, vd::max_sum_nbc3, l);
    for (auto* a : {&vd::giveflux, &vd::flushing, &vd::zone_bc3_active}) ensure(ar, *a, nz, l);
    ensure(ar, vd::fnormbc3, nz, l);
    for (auto* a : {&vd::ton_bc3, &vd::toff_bc3, &vd::conc_bc3, &vd::conc_bc3mem})
        ensure3(ar, *a, nz, mp, S, l);
    ensure(ar, vd::current_bc3_conc, nz, S, l);

    // Unlike the first-type flags there is no fracture block, and channels come before wells.
    std::vector<std::pair<int, int>> blocks{{vd::pm_s, vd::pm_e}};
    // Each further domain adds its record only under its own switches. For the overland, channel,
    // well and tile domains the coupling scheme must also be 1. A condition changed here changes
    // the number of records expected.
    if (vd::dual_continuum) blocks.emplace_back(vd::dual_s, vd::dual_e);
    if (vd::overland_flow && vd::olf_scheme == 1) blocks.emplace_back(vd::olf_s, vd::olf_e);
    if (vd::channelsexist && vd::chancplscheme == 1) blocks.emplace_back(vd::chanstartnunk, vd::chanendnunk);
    if (vd::wellsexist && vd::wellcplscheme == 1) blocks.emplace_back(vd::wellstartnunk, vd::wellendnunk);
    if (vd::tilesexist && vd::tilecplscheme == 1) blocks.emplace_back(vd::tilestartnunk, vd::tileendnunk);
    unknown_flags(ar, vd::type3, blocks);

    if (vd::nbc3tot <= 0) return;
    for (int s = 1; s <= S; ++s) {
        int k = 1;
        for (int z = 1; z <= nz; ++z) {
            ar.rec(vd::nbc3(z));
            if (ar.reading()) {
                // Two checks, as for the node lists: the zone's own count, then the places already
                // used plus that count. Both faces arrays share the position k, so one check
                // covers the pair.
                modelarchive::check_range(vd::nbc3(z), 0, vd::max_sum_nbc3,
                                          "Third-type transport zone face count", gen_file);
                modelarchive::check_capacity(static_cast<std::int64_t>(k) - 1 + vd::nbc3(z), vd::max_sum_nbc3,
                                             "Third-type transport zone face count", gen_file);
            }
            lrec(ar, vd::giveflux(z));
            lrec(ar, vd::flushing(z));
            // The normalising value is in the file only for zones that give a flux. It must be
            // read here, between the flags and the face list.
            if (vd::giveflux(z)) ar.rec(vd::fnormbc3(z));
            for (int j = 1; j <= vd::nbc3(z); ++j, ++k) ar.rec(vd::iel_bc3(k), vd::iface_bc3(k));
            panels_count(ar, vd::nbc3_conc(z), mp, "Third-type transport zone panel count");
            ar.rec(vd::nbc3_case(z));
            for (int p = 1; p <= vd::nbc3_conc(z); ++p) {
                ar.rec(vd::ton_bc3(z, p, s));
                ar.rec(vd::toff_bc3(z, p, s));
                ar.rec(vd::conc_bc3(z, p, s));
            }
        }
    }
    if (ar.reading()) {
        // The flag is worked out again on each reading, after the species loop has left its final
        // zone values. One zone with case 4 and no given flux is enough to set it, and the two
        // arrays of nunk places are then sized below. When writing, the flag is used as it stands.
        vd::bc3_needs_total_inflow = false;
        for (int z = 1; z <= nz; ++z)
            if (!vd::giveflux(z) && vd::nbc3_case(z) == 4) vd::bc3_needs_total_inflow = true;
    }
    if (vd::bc3_needs_total_inflow) {
        ensure(ar, vd::bc3_total_inflow, vd::nunk, "Third-type transport total inflow and visited arrays");
        ensure(ar, vd::bc3_node_visited, vd::nunk, "Third-type transport total inflow and visited arrays");
    }
}

// Without fractures there are no records. With them, the dispersivities at the end are read even
// if nbc3frac is 0; in that case the panel count is left out as well.
void fracture_third_type(Archive& ar) {
    if (!vd::fractures) return;
    const int S = vd::nspeciesmob;
    ar.rec(vd::nbc3frac);
    modelarchive::check_count(ar, vd::nbc3frac, 0, 16, "Fracture third-type zone count");
    if (vd::nbc3frac > 0) {
        ar.rec(vd::bc3frac_npanel);
        modelarchive::check_count(ar, vd::bc3frac_npanel, 0, 24, "Fracture third-type panel count");
        const int np = vd::bc3frac_npanel;
        const char* l = "Fracture third-type transport arrays";
        ensure(ar, vd::bc3frac_id, 2, vd::nbc3frac, l);
        ensure(ar, vd::bc3frac_ton, np, l);
        ensure(ar, vd::bc3frac_toff, np, l);
        ensure(ar, vd::bc3frac_conc, S, np, l);
        for (int i = 1; i <= vd::nbc3frac; ++i) ar.rec(vd::bc3frac_id(1, i), vd::bc3frac_id(2, i));
        // The panels have no zone index, so one set of times and concentrations serves all the
        // fracture zones. A record holds the two times and the S concentrations of column p: five
        // values for three species.
        for (int p = 1; p <= np; ++p)
            ar.rec(vd::bc3frac_ton(p), vd::bc3frac_toff(p), modelarchive::column(vd::bc3frac_conc, p, 1, S));
    }
    ensure(ar, vd::alfrac, vd::nfrac_id, "fracture nfrac_id arrays ");
    ensure(ar, vd::atfrac, vd::nfrac_id, "fracture nfrac_id arrays ");
    for (int i = 1; i <= vd::nfrac_id; ++i) {
        ar.rec(vd::alfrac(i));
        ar.rec(vd::atfrac(i));
    }
}

void dissolution(Archive& ar) {
    ar.rec(vd::dissolve);
    if (!vd::dissolve) return;
    ar.rec(vd::n_mixture_components);
    ar.rec(vd::ndisnod);
    modelarchive::check_count(ar, vd::n_mixture_components, 0, 8, "Mixture component count");
    modelarchive::check_count(ar, vd::ndisnod, 0, 4, "Dissolution source node count");
    // Negative counts become 0 for the sizes and loops that follow, so the products below cannot
    // turn negative.
    const int M = std::max(vd::n_mixture_components, 0), N = std::max(vd::ndisnod, 0);
    const char* l = "dissolution source arrays ";
    ensure(ar, vd::immiscible_nd, N, l);
    ensure(ar, vd::immiscible_source_decay_lambda, M, l);
    // The component masses are stored (source, component) in one list, source fastest.
    ensure(ar, vd::immiscible_component_mass, static_cast<std::int64_t>(N) * M, l);
    ensure(ar, vd::keep_icm, static_cast<std::int64_t>(N) * M, l);
    for (auto* a : {&vd::immiscible_component_solubility, &vd::immiscible_component_molecular_weight,
                    &vd::immiscible_other_moles, &vd::immiscible_component_masstot,
                    &vd::immiscible_source_decayed, &vd::immiscible_source_dissolved, &vd::dismsum})
        ensure(ar, *a, N, M, l);
    // The node numbers are repeated in the records of each component, and a later component
    // replaces those of the one before. The mass is addressed as (m - 1) * N + n: with N = 4
    // sources, source 2 of component 3 is entry 10. The other properties are two-way tables
    // indexed (n, m).
    for (int m = 1; m <= M; ++m) {
        ar.rec(vd::immiscible_source_decay_lambda(m));
        for (int n = 1; n <= N; ++n)
            ar.rec(vd::immiscible_nd(n),
                   vd::immiscible_component_mass(static_cast<std::int64_t>(m - 1) * N + n),
                   vd::immiscible_component_solubility(n, m), vd::immiscible_component_molecular_weight(n, m),
                   vd::immiscible_other_moles(n, m));
    }
    ar.rec(vd::immisc_prod_time);
}

// The steps follow the order of the records, and each starts where the one before it stopped.
// Counts, switches and species flags from the first part of the section must be in place, since
// they decide which records exist.
void transport_block(Archive& ar) {
    zero_order_sources(ar);
    first_order_sources(ar);
    initial_concentrations(ar);
    solver_settings(ar);
    first_type(ar);
    // The list gives one record of flags per domain, for example 1..800 for the porous medium and
    // 801..1600 for the dual continuum. It has to be complete before unknown_flags runs, and its
    // order is the order in the file.
    std::vector<std::pair<int, int>> blocks{{vd::pm_s, vd::pm_e}};
    if (vd::dual_continuum) blocks.emplace_back(vd::dual_s, vd::dual_e);
    if (vd::overland_flow && vd::olf_scheme == 1) blocks.emplace_back(vd::olf_s, vd::olf_e);
    if (vd::fractures && vd::frac_scheme == 1) blocks.emplace_back(vd::frac_s, vd::frac_e);
    if (vd::wellsexist && vd::wellcplscheme == 1) blocks.emplace_back(vd::wellstartnunk, vd::wellendnunk);
    if (vd::tilesexist && vd::tilecplscheme == 1) blocks.emplace_back(vd::tilestartnunk, vd::tileendnunk);
    if (vd::channelsexist && vd::chancplscheme == 1) blocks.emplace_back(vd::chanstartnunk, vd::chanendnunk);
    unknown_flags(ar, vd::icc, blocks);
    second_type(ar);
    third_type(ar);
    fracture_third_type(ar);
    // Two records per overland property zone, longitudinal before transverse as far as the layout
    // goes: alolf, then atolf. They are absent without overland flow.
    if (vd::overland_flow) {
        ensure(ar, vd::alolf, vd::nzones_oprop, "overland nzones_oprop arrays ");
        ensure(ar, vd::atolf, vd::nzones_oprop, "overland nzones_oprop arrays ");
        for (int i = 1; i <= vd::nzones_oprop; ++i) {
            ar.rec(vd::alolf(i));
            ar.rec(vd::atolf(i));
        }
    }
    dissolution(ar);
    ar.rec(vd::detection_threshold_conc);
    ar.rec(vd::obs_nodes_flagged_on_detection);
    ar.rec(vd::outfc_stop_on_detection);
    ar.rec(vd::threshold_conc);
    ar.rec(vd::calc_penetration_depth);
    if (ar.reading()) {
        // The two sub-readers and the two sub-writers must stay paired and in this order, because
        // another record of this block follows them.
        readnodalmassstorage();
        readfluidvolumeconcthresh();
    } else {
        subwriters::nodalmassstorage();
        subwriters::fluidvolumeconcthresh();
    }
    ar.rec(vd::reporttopsoilavgconc);
}

}  // namespace

// The transport block is skipped as a whole when transport is off, but kgrid is a record of every
// model and must be passed here regardless. The biogeochemistry input follows it only with
// reactive transport, through a reader and a writer that have to describe the same records.
void section11_sources_and_bc(Archive& ar) {
    if (vd::transport) transport_block(ar);
    ar.rec(vd::kgrid);
    if (vd::reactive_transport) {
        if (ar.reading())
            read_biogeo_data();
        else
            subwriters::biogeo();
    }
}

}  // namespace tnw::generalmodelfile
