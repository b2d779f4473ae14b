// Section 11 of the general model file, first part (inside the transport block): the transport
// properties of the material zones, then the species file (prefix, "o.species") with the species
// and their per-species and per-zone properties, the concentration, per-unknown and mass-balance
// arrays of transport, element-wise tortuosity and decay constants, and the allowed
// concentration change of the time-step control.
#include <algorithm>
#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/units/siunits.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/elementfiles.h"
#include "velmora/reader/gmf_sections9to12.h"
#include "velmora/reader/modelfiles.h"
#include "velmora/transport/temperatureprofile1dmod.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::model_file_name;
using modelarchive::section;
using modelarchive::Text;
namespace vd = vr_data;

namespace {

// Elements a(i, lo..hi) of one row, as one record.
template <class T>
void row(Archive& ar, rt::Array2<T>& a, std::int64_t i, std::int64_t lo, std::int64_t hi) {
    // Both branches walk lo..hi in the same order, so a row written here comes back into the same
    // columns. With hi below lo no value is moved, but the writer still ends a record; a caller
    // that wants no record at all must skip the call, as species_block does for a species without
    // parents.
    if (ar.reading()) {
        rt::RecordReader r(ar.unit());
        for (std::int64_t j = lo; j <= hi; ++j) r.get(a(i, j));
    } else {
        rt::RecordWriter w(ar.unit());
        for (std::int64_t j = lo; j <= hi; ++j) w.put(a(i, j));
        w.end();
    }
}

// Arrays are sized before the first record, because the records go straight into their elements.
// The porous-medium zones 1..nzones_prop come first and the dual-continuum zones follow in the
// same arrays: with nzones_prop = 3 and Z = 5, zones 4 and 5 are read by the second loop, and only
// when dual_continuum is on.
void zone_properties(Archive& ar) {
    const int Z = zones_total();
    const char* l = "transport zone properties arrays";
    for (auto* a : {&vd::al, &vd::at, &vd::atv, &vd::bdens, &vd::trexch, &vd::xkk, &vd::alphak, &vd::xkxw})
        ensure(ar, *a, Z, l);
    ensure(ar, vd::tortratio, Z, 2, l);
    // por_eff_trans takes over the bounds of por, whatever its lower bound is, so the same index
    // serves both. It has no record of its own: reading starts it as a copy of por, which
    // therefore has to be filled before this section. Without por it gets zero length.
    if (vd::por.allocated()) {
        ensure(ar, vd::por_eff_trans, vd::por.lbound(), vd::por.ubound(), l);
        if (ar.reading())
            for (std::int64_t k = vd::por.lbound(); k <= vd::por.ubound(); ++k)
                vd::por_eff_trans(k) = vd::por(k);
    } else {
        ensure(ar, vd::por_eff_trans, 0, l);
    }
    // The variable case needs room for two fillings. The zone loops below still pass one value per
    // zone, up to Z, and the element file then supplies ne values. With ne = 4 and Z = 6 an array
    // of ne entries would be overrun by zones 5 and 6, hence the larger of the two.
    if (vd::tort_variable)
        ensure(ar, vd::tort, std::max(vd::ne, Z), "Elementwise variable tortuosity array");
    else
        ensure(ar, vd::tort, Z, "Zoned tortuosity array");
    ensure(ar, vd::porim, vd::porim_variable ? vd::ne : Z, "immobile zone porosity array");
    ensure(ar, vd::dmtc, vd::dmtc_variable ? vd::ne : Z, "immobile zone mass transfer coefficient array");

    // One pass of this loop is six records, and the grouping is part of the file layout: at shares
    // a record with atv, and xkk with alphak and xkxw. The dual-continuum loop further down
    // differs in its last record, where trexch takes the place of those three.
    for (int z = 1; z <= vd::nzones_prop; ++z) {
        ar.rec(vd::al(z));
        ar.rec(vd::at(z), vd::atv(z));
        ar.rec(vd::tort(z));
        ar.rec(vd::tortratio(z, 1), vd::tortratio(z, 2));
        ar.rec(vd::bdens(z));
        ar.rec(vd::xkk(z), vd::alphak(z), vd::xkxw(z));
    }
    // These two records stand between the porous and the dual zones, each a single record for the
    // whole array rather than one per zone. The length follows the switch: ne values when
    // variable, otherwise nzones_prop values although the array has Z places.
    ar.rec(section(vd::porim, 1, vd::porim_variable ? vd::ne : vd::nzones_prop));
    ar.rec(section(vd::dmtc, 1, vd::dmtc_variable ? vd::ne : vd::nzones_prop));
    if (vd::dual_continuum) {
        for (int z = vd::nzones_prop + 1; z <= Z; ++z) {
            ar.rec(vd::al(z));
            ar.rec(vd::at(z), vd::atv(z));
            ar.rec(vd::tort(z));
            ar.rec(vd::tortratio(z, 1), vd::tortratio(z, 2));
            ar.rec(vd::bdens(z));
            ar.rec(vd::trexch(z));
        }
    }
    // The element file comes last because its values replace the zone values that the loops above
    // put into tort. Moving it before them would let the zone records overwrite the first
    // elements.
    if (vd::tort_variable) {
        const std::string name = model_file_name("o.ElemTort_pm." + vd::outputtimeindex(1));
        if (ar.reading()) {
            elementfiles::read_r8_1d(name, vd::ne, vd::tort);
            rt::write_line(rt::stdout_unit, "Variable tortuosity read from file: " + name);
        } else {
            elementfiles::write_r8_1d(name, vd::ne, vd::tort);
        }
    }
}

void reactive_arrays(Archive& ar, int S) {
    // No records are passed here. The per-species arrays must exist before species_block, which
    // reads phase, csat, dblkd and the others under the same reactive_transport switch.
    if (!vd::reactive_transport) return;
    // The product is formed in 64 bits: 50 million unknowns with 50 species make 2.5e9 entries,
    // more than a 4-byte signed integer can hold.
    ensure(ar, vd::cexch, static_cast<std::int64_t>(vd::nunk) * S, "transport array cexch");
    ensure(ar, vd::help, static_cast<std::int64_t>(vd::nunk) * S, "transport array cexch");
    const char* l = "Reactive solute parameters";
    for (auto* a : {&vd::phase, &vd::ioutspec, &vd::exspec, &vd::cmolfac}) ensure(ar, *a, S, l);
    for (auto* a : {&vd::csat, &vd::dblkd, &vd::exchc, &vd::sdmchange}) ensure(ar, *a, S, l);
}

// Sizes what the later records of the species file are read into, so it has to follow the reading
// of S and precede the names, the flags and the species blocks. The parent tables are S by S
// because npa(i) may be as large as S.
void species_arrays(Archive& ar, int S) {
    const char* l = "species arrays";
    ensure(ar, vd::spname, S, l);
    for (auto* a : {&vd::is_reactive_silica, &vd::affects_fluid_props, &vd::is_temperature,
                    &vd::do_solve_trans, &vd::specmob, &vd::kd2rf_frac})
        ensure(ar, *a, S, l);
    for (auto* a : {&vd::ipconc, &vd::npa, &vd::ispmb, &vd::imbsum, &vd::imbc}) ensure(ar, *a, S, l);
    ensure(ar, vd::diffrac, S, l);
    ensure(ar, vd::root_uptake_partition, S, l);
    for (auto* a : {&vd::clambda_f, &vd::rfrac, &vd::kdfrac}) ensure(ar, *a, S, vd::nfrac_id, l);
    ensure(ar, vd::clambda_o, S, vd::nzones_oprop, l);
    ensure(ar, vd::rolf, S, vd::nzones_oprop, l);
    ensure(ar, vd::kparen, S, S, l);
    ensure(ar, vd::aparen, S, S, l);
    ensure(ar, vd::iobswc, vd::nobsw, S, l);

    const int Z = zones_total();
    // As with the tortuosity, the second extent must hold both the Z zone values of the species
    // block and the element values that decay_rate_files reads afterwards. With a dual continuum
    // the elements count twice: ne = 1000 and Z = 6 give 2000 columns per species.
    if (vd::clambda_variable) {
        const int n = std::max(vd::dual_continuum ? 2 * vd::ne : vd::ne, Z);
        ensure(ar, vd::clambda, S, n, "Elementwise variable first-order decay array");
    } else {
        ensure(ar, vd::clambda, S, Z, "Zoned first-order decay array");
    }
    // ipconc has no record in this section. On a restart with restart_sim above 1 the value
    // carried by re_ipconc is given to every species, and this has to follow the sizing above.
    if (ar.reading() && vd::restart_sim > 1) vd::ipconc.fill(vd::re_ipconc);
    if (vd::isilica > 0) {
        ensure(ar, vd::iobswqz, vd::nobsw, "reactive silica output");
        if (vd::fractures) ensure(ar, vd::iobswqzf, vd::nobsw, "reactive silica fracture output ");
    }
}

// The first two groups are needed even without colloid transport, since every species block
// carries the colloid rows and flags. The solid-phase concentrations and their per-node work
// arrays exist only with colloid_transport on, and the dual ones only if dual_continuum is on as
// well; check_concentration_layout later relies on their sizes to detect a colloid species without
// them.
void colloid_arrays(Archive& ar, int S) {
    const int Z = zones_total();
    const char* l = "colloid transport arrays";
    for (auto* a : {&vd::colloid_retention, &vd::colloid_detach, &vd::colloid_exch, &vd::colloid_transfer,
                    &vd::colloid_decaysolid})
        ensure(ar, *a, S, Z, l);
    for (auto* a : {&vd::zoned_colloid, &vd::zoned_colloid_dual, &vd::is_colloid}) ensure(ar, *a, S, l);
    if (!vd::colloid_transport) return;
    const char* lp = "porous medium colloid solid phase concentration arrays";
    ensure(ar, vd::csolid, vd::nn, S, lp);
    ensure(ar, vd::csolid_old, vd::nn, S, lp);
    for (auto* a : {&vd::pm_a21, &vd::pm_a22, &vd::pm_f2}) ensure(ar, *a, vd::nn, lp);
    if (!vd::dual_continuum) return;
    const char* ld = "Dual colloid solid phase concentration arrays";
    ensure(ar, vd::csolid_dual, vd::nn, S, ld);
    ensure(ar, vd::csolid_dual_old, vd::nn, S, ld);
    for (auto* a : {&vd::dual_a21, &vd::dual_a22, &vd::dual_f2}) ensure(ar, *a, vd::nn, ld);
}

void concentration_arrays(Archive& ar, int S, int T) {
    if (vd::exchange_for_olf_zones) {
        ensure(ar, vd::exchange_mass_olfz, S, vd::nzones_oprop, "Mass exchange for olf zones arrays");
        ensure(ar, vd::iexolfmass, S, "Mass exchange for olf zones arrays");
    }
    // T counts the species of the concentration vectors and may differ from S, which sizes the
    // property arrays. The vectors are blocks of nunk values, one per species: with nunk = 1000
    // and T = 3, species 2 occupies entries 1001 to 2000 of 3000.
    const std::int64_t nt = static_cast<std::int64_t>(vd::nunk) * T;
    ensure(ar, vd::cold, nt, "cold(nunk*nsptot)");
    ensure(ar, vd::cnew, nt, "cnew(nunk*nsptot)");
    ensure(ar, vd::nodtyp_t, vd::nunk, "nodtyp_t(nunk)");
    ensure(ar, vd::icc, vd::nunk, "icc(nunk)");
    ensure(ar, vd::type3, vd::nunk, "type3(nunk)");
    ensure(ar, vd::bdlinktype, vd::nunk, "bdlinktype(nunk)");
    if (vd::dual_porosity) {
        const char* l = "dual-porosity transport arrays";
        // Laid out like cnew (species blocks of nunk values), so the other domains' unknowns have
        // their places too.
        ensure(ar, vd::cimold, nt, l);
        ensure(ar, vd::cimnew, nt, l);
        // Per unknown, like the redox terms: wall duplicates have their own equations.
        for (auto* a : {&vd::vaim, &vd::vbim, &vd::vcim, &vd::vfim}) ensure(ar, *a, vd::nunk, l);
    }
}

// kd_rand must already be read, as it decides whether the columns of dkd are elements or zones;
// species_block picks its row length by the same test. The Langmuir and effective-diffusion tables
// have columns for the P porous zones alone, while the Freundlich and decay tables cover all Z
// zones, so a row length changed in one place must be changed in the other.
void sorption_arrays(Archive& ar, int S) {
    const int Z = zones_total(), P = vd::nzones_prop;
    if (vd::kd_rand)
        ensure(ar, vd::dkd, S, vd::ne, "random kd array");
    else
        ensure(ar, vd::dkd, S, Z, "zoned kd array");
    const char* lf = "Freundlich isotherm parameters";
    ensure(ar, vd::freundlich_pm, S, lf);
    ensure(ar, vd::freundlich_dual, S, lf);
    ensure(ar, vd::freundlich_coeff, S, Z, lf);
    ensure(ar, vd::freundlich_exp, S, Z, lf);
    const char* ll = "Langmuir isotherm parameters";
    ensure(ar, vd::langmuir_pm, S, ll);
    ensure(ar, vd::langmuir_capacity, S, P, ll);
    ensure(ar, vd::langmuir_affinity, S, P, ll);
    for (auto* a : {&vd::nonlin_decay_coeff, &vd::nonlin_decay_ref_sat, &vd::nonlin_decay_exp})
        ensure(ar, *a, S, Z, "Nonlinear decay with saturation arrays");
    const char* lt = "Nonlinear decay with temperature arrays";
    for (auto* a : {&vd::nonlin_decay_ref_temp, &vd::nonlin_decay_act_energy, &vd::nonlin_decay_ref_temp_dual,
                    &vd::nonlin_decay_act_energy_dual})
        ensure(ar, *a, S, lt);
    ensure(ar, vd::nonlin_decay_coeff_temp, S, Z, lt);
    const char* ld = "Effective diffusion coefficients";
    ensure(ar, vd::do_dstar, S, ld);
    for (auto* a : {&vd::dstarx, &vd::dstary, &vd::dstarz}) ensure(ar, *a, S, P, ld);
}

// Redox capacity arrays and, from the general model file, the nonlinear transport settings.
void redox(Archive& gen, Archive& sp, int S, int T) {
    // With the switch off neither file carries redox records. With it on, the two files advance
    // together: the arrays belong to the species file, whereas the three iteration settings are
    // the next records of the general model file. Skipping them would shift everything read from
    // that file afterwards.
    if (!vd::simulate_redox_capacity) return;
    const int Z = zones_total();
    if (vd::redox_capacity_variable)
        ensure(sp, vd::redox_capacity, S, vd::ne, "Element-wise variable redox capacity array");
    else
        ensure(sp, vd::redox_capacity, S, Z, "Redox capacity array");
    for (auto* a : {&vd::redox_stochio, &vd::redox_rate, &vd::redox_limit})
        ensure(sp, *a, S, Z, "Zoned redox capacity array");
    const char* l = "redox capacity transport arrays";
    ensure(sp, vd::redox_capacity_nodal, static_cast<std::int64_t>(vd::nunk) * S, l);
    ensure(sp, vd::redox_capacity_nodal_old, static_cast<std::int64_t>(vd::nunk) * S, l);
    for (auto* a : {&vd::varedox, &vd::vbredox, &vd::vcredox, &vd::vfredox}) ensure(sp, *a, vd::nunk, l);
    gen.rec(vd::tolnonlin_conc);
    gen.rec(vd::maxitnonlin);
    gen.rec(vd::paccel);
    ensure(gen, vd::conc_nonlin, static_cast<std::int64_t>(vd::nunk) * T, "Nonlinear transport arrays");
}

// The species' block of records; temperature and silica species found are noted in found_*.
void species_block(Archive& sp, int i, int& found_temperature, int& found_silica) {
    const bool rd = sp.reading();
    const int Z = zones_total(), P = vd::nzones_prop, S = vd::nspeciesmob;
    lrec(sp, vd::is_reactive_silica(i));
    lrec(sp, vd::affects_fluid_props(i));
    sp.rec(vd::diffrac(i));
    // is_temperature was read for all species before the blocks began, while is_reactive_silica
    // comes from this block. If several species carry a flag, the highest index is kept; if none
    // does, the caller's 0 remains.
    if (vd::is_temperature(i)) found_temperature = i;
    if (vd::is_reactive_silica(i)) found_silica = i;
    row(sp, vd::clambda, i, 1, Z);
    row(sp, vd::clambda_f, i, 1, vd::nfrac_id);
    if (vd::overland_flow) {
        row(sp, vd::rolf, i, 1, vd::nzones_oprop);
        row(sp, vd::clambda_o, i, 1, vd::nzones_oprop);
    }
    // The count has to be checked before the two rows, because it is their upper column index. A
    // species with npa = 0 has the count record alone, without parent or fraction records.
    sp.rec(vd::npa(i));
    // The parent lists have room for S parents.
    if (rd) modelarchive::check_range(vd::npa(i), 0, S, "Number of parent species", "o.species");
    if (vd::npa(i) > 0) {
        row(sp, vd::kparen, i, 1, vd::npa(i));
        row(sp, vd::aparen, i, 1, vd::npa(i));
    }
    // The row has one value per element with kd_rand, otherwise one per zone, matching the extents
    // that sorption_arrays chose.
    row(sp, vd::dkd, i, 1, vd::kd_rand ? vd::ne : Z);
    for (auto* a : {&vd::colloid_retention, &vd::colloid_detach, &vd::colloid_exch, &vd::colloid_transfer,
                    &vd::colloid_decaysolid})
        row(sp, *a, i, 1, Z);
    lrec(sp, vd::zoned_colloid(i));
    lrec(sp, vd::zoned_colloid_dual(i));
    row(sp, vd::freundlich_coeff, i, 1, Z);
    row(sp, vd::freundlich_exp, i, 1, Z);
    if (rd) {
        // The Freundlich switches have no records; they are derived from the coefficients just
        // read. The first porous zone decides for the porous medium, and the first dual zone,
        // column nzones_prop + 1, for the dual continuum. Coefficients of 0.5 in zone 1 and 0 in
        // zone 2 turn the porous switch on. The tests on Z keep the index inside the row when
        // there are no such zones.
        vd::freundlich_pm(i) = Z >= 1 && vd::freundlich_coeff(i, 1) > 0.0;
        if (vd::nzones_prop < Z) vd::freundlich_dual(i) = vd::freundlich_coeff(i, vd::nzones_prop + 1) > 0.0;
        // The threshold is given in kg/m^3 and converted once, with the first species.
        if (i == 1) {
            using namespace siunitsmod;
            vd::units.convert(vd::freundlich_cmin, kg / (meter * meter * meter));
        }
    }
    row(sp, vd::langmuir_capacity, i, 1, P);
    row(sp, vd::langmuir_affinity, i, 1, P);
    if (rd) vd::langmuir_pm(i) = P >= 1 && vd::langmuir_capacity(i, 1) > 0.0;
    for (auto* a : {&vd::nonlin_decay_coeff, &vd::nonlin_decay_ref_sat, &vd::nonlin_decay_exp,
                    &vd::nonlin_decay_coeff_temp})
        row(sp, *a, i, 1, Z);
    sp.rec(vd::nonlin_decay_ref_temp(i));
    sp.rec(vd::nonlin_decay_act_energy(i));
    sp.rec(vd::nonlin_decay_ref_temp_dual(i));
    sp.rec(vd::nonlin_decay_act_energy_dual(i));
    lrec(sp, vd::do_dstar(i));
    row(sp, vd::dstarx, i, 1, P);
    row(sp, vd::dstary, i, 1, P);
    row(sp, vd::dstarz, i, 1, P);
    sp.rec(vd::root_uptake_partition(i));
    // The longest table length is a record inside the block of species 1 and holds for the species
    // after it. The tables are therefore sized here once, for all S species, and must not be sized
    // again in later blocks, which would drop the rows already read.
    if (i == 1) {
        sp.rec(vd::max_nkdsc);
        // The longest scaling table of a solute, a value per row.
        modelarchive::check_count(sp, vd::max_nkdsc, 0, 8, "Rows of the longest kd scaling table");
        if (vd::max_nkdsc > 0) {
            const char* l = "kd scaling by concentration";
            ensure(sp, vd::kd_scaling_species, S, l);
            ensure(sp, vd::nkdsc, S, l);
            ensure(sp, vd::kd_scaling_c, S, vd::max_nkdsc, l);
            ensure(sp, vd::kd_scale, S, vd::max_nkdsc, l);
        }
    }
    // With max_nkdsc = 0 the blocks contain no scaling records at all. Otherwise each species has
    // its own count, and a count of 0 ends its part, so the scaling species is given only along
    // with table rows. The range check keeps j within the columns allocated from max_nkdsc.
    if (vd::max_nkdsc > 0) {
        sp.rec(vd::nkdsc(i));
        if (rd)
            modelarchive::check_range(vd::nkdsc(i), 0, vd::max_nkdsc, "Kd scaling table points", "o.species");
        if (vd::nkdsc(i) > 0) {
            sp.rec(vd::kd_scaling_species(i));
            for (int j = 1; j <= vd::nkdsc(i); ++j) sp.rec(vd::kd_scaling_c(i, j), vd::kd_scale(i, j));
        }
    }
    // The flag decides which of two rows is in the file: kdfrac when set, rfrac when not. The
    // other array is not filled from the file for this species.
    lrec(sp, vd::kd2rf_frac(i));
    if (vd::kd2rf_frac(i))
        row(sp, vd::kdfrac, i, 1, vd::nfrac_id);
    else
        row(sp, vd::rfrac, i, 1, vd::nfrac_id);
    if (vd::simulate_redox_capacity) {
        // The order in the file is capacity, stochio, limit, rate, which is not the order in which
        // redox sizes the arrays. The zoned rows carry P values although the arrays have Z
        // columns.
        row(sp, vd::redox_capacity, i, 1, vd::redox_capacity_variable ? vd::ne : P);
        row(sp, vd::redox_stochio, i, 1, P);
        row(sp, vd::redox_limit, i, 1, P);
        row(sp, vd::redox_rate, i, 1, P);
    }
    // phase has to be read first, since it selects the next record: 3 brings dblkd, 4 brings csat,
    // and any other value goes straight on to ioutspec.
    if (vd::reactive_transport) {
        sp.rec(vd::phase(i));
        if (vd::phase(i) == 3) sp.rec(vd::dblkd(i));
        if (vd::phase(i) == 4) sp.rec(vd::csat(i));
        sp.rec(vd::ioutspec(i));
        sp.rec(vd::exspec(i));
        sp.rec(vd::exchc(i));
        sp.rec(vd::cmolfac(i));
    }
}

void profile(Archive& sp, temperatureprofile1dmod::TemperatureProfile1D& p) {
    // Reading is left to readtempprofile1d, while writing lists the fields here, so the order
    // below has to stay the one that routine reads. The times and temperatures are written only
    // for n above 0.
    if (sp.reading()) {
        readtempprofile1d(sp.unit(), p);
        return;
    }
    sp.rec(p.enabled);
    sp.rec(p.n);
    if (p.n > 0) {
        sp.rec(p.times);
        sp.rec(p.temps);
    }
    sp.rec(p.alpha);
    sp.rec(p.depth);
    sp.rec(p.t0);
    sp.rec(p.window);
    sp.rec(p.tolerance);
    sp.rec(p.maxrefinements);
    sp.rec(p.m);
}

// Species 1..S with the switch that the general model file set for the same role.
void check_species_role(int file_value, int model_value, const char* role, const char* model_name) {
    // A value of 0 means that no species has the role, so 0 on both sides agrees. A file giving
    // species 2 where the model has 0 or 3 ends in the error.
    if (file_value == model_value) return;
    input_error(std::string("The species file gives ") + role + " species " + std::to_string(file_value) +
                ", but the general model file gives " + model_name + " = " + std::to_string(model_value) +
                ".");
}

// Works on two files at once: sp is the species file, and gen is passed on for the settings that
// redox takes from the general model file. Counts and switches are read just before the arrays
// they size, and the species blocks come last because they fill arrays from nearly all the steps
// above.
void species_file(Archive& gen) {
    const bool rd = gen.reading();
    modelarchive::SideFile file(gen.direction(), model_file_name("o.species"));
    Archive& sp = file.ar();
    sp.rec(vd::nspeciesmob);
    sp.rec(vd::ncspec);
    // A name of 50 characters per solute, of 20 per chemical species.
    modelarchive::check_count(sp, vd::nspeciesmob, 0, 58, "Solute count");
    modelarchive::check_count(sp, vd::ncspec, 0, 28, "Chemical species count");
    const int S = vd::nspeciesmob;
    reactive_arrays(sp, S);
    species_arrays(sp, S);
    for (int i = 1; i <= S; ++i) sp.rec(Text{vd::spname(i), 50});
    for (int k = 1; k <= vd::ncspec; ++k) {
        // Names of the chemical species; the biogeochemistry input carries them again.
        std::string name;
        sp.rec(Text{name, 20});
    }
    for (int i = 1; i <= S; ++i) lrec(sp, vd::is_temperature(i));
    colloid_arrays(sp, S);
    for (int i = 1; i <= S; ++i) lrec(sp, vd::is_colloid(i));
    // The record below overwrites nsptot, so the earlier value is kept for comparison. If it was 3
    // and the species file says 4, the count is checked again before T is used to size the
    // concentrations.
    const int mesh_species = vd::nsptot;
    sp.rec(vd::nsptot);
    // The count sizes the concentrations of every unknown: one other than the node file's is
    // checked against the initial concentrations as that one was.
    if (rd && vd::nsptot != mesh_species) check_species_count(rt::file_name(sp.unit()));
    const int T = vd::nsptot;
    concentration_arrays(sp, S, T);
    sp.rec(vd::ibat);
    if (rd) vd::bateman = vd::ibat == 1;
    sp.rec(vd::kd_rand);
    sorption_arrays(sp, S);
    sp.rec(vd::simulate_redox_capacity);
    redox(gen, sp, S, T);
    profile(sp, solute_temp_profile);
    profile(sp, solute_temp_profile_dual);

    int found_temperature = 0, found_silica = 0;
    for (int i = 1; i <= S; ++i) species_block(sp, i, found_temperature, found_silica);
    if (rd) {
        // The general model file's values already decided which records of the heat and silica
        // inputs exist; a species file that names other species is inconsistent input.
        check_species_role(found_temperature, vd::itemperature, "the temperature", "itemperature");
        check_species_role(found_silica, vd::isilica, "the reactive-silica", "isilica");
        // Every species block carries the three diffusion rows whether or not its flag is set, so
        // the arrays must exist until the last block is read. They are released afterwards if no
        // species uses them. When writing, sorption_arrays calls ensure on them before the rows
        // are put out.
        const bool any_dstar =
            std::any_of(vd::do_dstar.begin(), vd::do_dstar.end(), [](auto b) { return b != 0; });
        if (!any_dstar) {
            vd::dstarx.deallocate();
            vd::dstary.deallocate();
            vd::dstarz.deallocate();
        }
        // gamdens is the relative density increase at rhomax: rhomax = 1025 and rho = 1000 give
        // 0.025. It becomes 0 without a density species. If the named species lies beyond S or
        // does not affect the fluid properties, the earlier value stays; the test against S also
        // guards the index.
        if (vd::irelconc <= 0)
            vd::gamdens = 0.0;
        else if (vd::irelconc <= S && vd::affects_fluid_props(vd::irelconc))
            vd::gamdens = vd::rhomax / vd::rho - 1.0;
    }
}

// Runs after species_file because the file names contain the species names and the values replace
// the zone constants in clambda. The names are trimmed, so two species with the same trimmed name
// would share one file.
void decay_rate_files(Archive& ar) {
    if (!vd::clambda_variable) return;
    const int n = vd::dual_continuum ? 2 * vd::ne : vd::ne;
    const int S = vd::nspeciesmob;
    for (int i = 1; i <= S; ++i) {
        const std::string name =
            model_file_name("o.DecayRate_" + rt::rtrim(vd::spname(i)) + "." + vd::outputtimeindex(1));
        if (ar.reading()) {
            // clambda stores the species index fastest, so the values of one species lie S entries
            // apart. The span starts at (i, 1) and steps by S: with S = 3, species 2 uses storage
            // offsets 1, 4, 7 and so on. This holds only while the first extent is exactly S.
            tnwbinaryfilemod::read_r8_1d(name, n, tnwbinaryfilemod::Span1<double>(&vd::clambda(i, 1), n, S));
            rt::write_line(rt::stdout_unit, "Variable first-order decay constant read from file: " + name);
        } else {
            // The writer takes a contiguous array, so the scattered row is copied out first.
            rt::Array<double> values(n);
            for (int e = 1; e <= n; ++e) values(e) = vd::clambda(i, e);
            elementfiles::write_r8_1d(name, n, values);
        }
    }
}

void allowed_change_and_balances(Archive& ar) {
    const int S = vd::nspeciesmob, T = vd::nsptot;
    ensure(ar, vd::dc_allowed, S, "dc_allowed");
    ensure(ar, vd::dc_max, S, "dc_max");
    ensure(ar, vd::i_dc_max, S, "i_dc_max");
    // Without concentration control there is no record, and reading sets a limit of 1000 for every
    // species.
    if (vd::control_conc)
        ar.rec(vd::dc_allowed);
    else if (ar.reading())
        vd::dc_allowed.fill(1000.0);

    // From here on arrays are sized without records. They use T, the species count of the
    // concentration vectors, where the arrays above and the slice masses below use S.
    const char* l = "Mass balance calc arrays";
    ensure(ar, vd::fluxdch, vd::nunk, l);
    for (auto* a : {&vd::massipm,        &vd::massidual,     &vd::massif,          &vd::massio,
                    &vd::misorbed,       &vd::mitchan,       &vd::mitile,          &vd::mitwell,
                    &vd::midp,           &vd::massi_solidpm, &vd::massi_soliddual, &vd::mass_solidpm,
                    &vd::mass_soliddual, &vd::misorbedf,     &vd::misorbedo,       &vd::sstore_sum,
                    &vd::totalmassin,    &vd::totalmassout,  &vd::totalmassstored, &vd::massitot})
        ensure(ar, *a, T, l);
    ensure(ar, vd::masssorbedpm, vd::nn + vd::numwallnodepm, T, "PM mass sorbed array");

    if (!vd::flux_volume_calc) return;
    const int nf = vd::n_fvol;
    for (auto* a : {&vd::fluid_slice_mat_a, &vd::fluid_slice_mat_d, &vd::fluid_slice_mat_a_neg,
                    &vd::fluid_slice_mat_d_neg})
        ensure(ar, *a, nf, 4, "slice flux arrays for transport");
    // The per-layer arrays have nz columns for each flux volume, so they are sized only if at
    // least one volume is split by layer or by sheet.
    const bool layered =
        std::any_of(vd::fvolbylayer.begin(), vd::fvolbylayer.end(), [](auto b) { return b != 0; }) ||
        std::any_of(vd::fvolbysheet.begin(), vd::fvolbysheet.end(), [](auto b) { return b != 0; });
    if (layered) {
        for (auto* a : {&vd::fluid_slice_layer_pm_a, &vd::fluid_slice_layer_pm_d,
                        &vd::fluid_slice_layer_pm_a_neg, &vd::fluid_slice_layer_pm_d_neg})
            ensure(ar, *a, nf, vd::nz, "slice flux by sheet/layer arrays for transport");
    }
    ensure(ar, vd::imslice, nf, S, "slice flux cumulative mass array");
    ensure(ar, vd::cumulative_mass, nf, S, "slice flux cumulative mass array");
}

}  // namespace

// The order is that of the records and also of the data: species_file sets the counts and names
// that the last two steps use, and decay_rate_files overwrites the zone constants it left. Without
// transport nothing is read here.
void section11_species(Archive& ar) {
    if (!vd::transport) return;
    zone_properties(ar);
    species_file(ar);
    decay_rate_files(ar);
    allowed_change_and_balances(ar);
}

// The second call is made without a test on transport, because its last records belong to every
// model.
void section11(Archive& ar) {
    section11_species(ar);
    section11_sources_and_bc(ar);
}

}  // namespace tnw::generalmodelfile
