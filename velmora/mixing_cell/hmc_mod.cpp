// Creation of the mixing-cell analysis: the set-up file written by the pre-processor, the zones
// and initial fractions of the cells, and the work arrays.
#include "velmora/mixing_cell/hmc_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/surface.h"

namespace tnw::hmc_mod {

namespace {

// Reads the records of the set-up file in order; a missing or short record stops the run naming
// the file and the item.
class SetupReader {
  public:
    // The unit must already be open and positioned at the first record; the file name is kept for
    // the error messages.
    SetupReader(int unit, std::string file) : unit_(unit), file_(std::move(file)) {}

    // Consumes one record and hands it to take. The tests run in order, so take never sees a
    // record that could not be started, and the last r.ok() catches a reader that failed while
    // take was using it. A failure ends in input_error, so the typed readers below never hand back
    // their starting values as if they had been read.
    template <class F>
    void record(std::string_view item, F&& take) {
        int status = 0;
        rt::RecordReader r(unit_, &status);
        bool ok = r.ok() && take(r) && r.ok();
        if (!ok)
            input_error("Error reading HMC set-up file " + file_ + ": " + std::string(item) +
                        " missing or short");
    }
    bool logical(std::string_view item) {
        bool v = false;
        record(item, [&](rt::RecordReader& r) { return r.get(v); });
        return v;
    }
    int integer(std::string_view item) {
        std::int32_t v = 0;
        record(item, [&](rt::RecordReader& r) { return r.get(v); });
        return v;
    }
    double real(std::string_view item) {
        double v = 0.0;
        record(item, [&](rt::RecordReader& r) { return r.get(v); });
        return v;
    }
    // Names are stored at a fixed width of n characters; the padding is trimmed because later code
    // joins names with suffixes such as "_initial" and compares the result.
    std::string text(std::string_view item, std::size_t n) {
        std::string v;
        record(item, [&](rt::RecordReader& r) { return r.get(v, n); });
        return rt::rtrim(v);
    }
    const std::string& file() const { return file_; }
    // A count that sizes arrays: a positive count must leave room in the rest of the file for
    // count items of at least item_bytes bytes each (a negative one is taken as none).
    int count(std::string_view item, std::int64_t item_bytes) {
        // The test happens before the caller allocates, so a corrupt count stops here with the
        // item named and does not turn into a huge allocation. An empty string from count_error
        // means the count fits.
        const int v = integer(item);
        if (v > 0) {
            const std::string why = rt::count_error(unit_, v, 0, item_bytes);
            if (!why.empty())
                input_error("Input error reading file " + file_ + ": " + std::string(item) + " = " +
                            std::to_string(v) + " " + why);
        }
        return std::max(0, v);
    }

  private:
    int unit_;
    std::string file_;
};

// For values that were read in full but contradict the model or each other; records that cannot be
// read are reported by SetupReader::record.
[[noreturn]] void setup_error(const std::string& file, const std::string& what) {
    input_error("HMC set-up file " + file + ": " + what);
}

}  // namespace

// False when there are no zones. hmc_main asks this each step to decide whether the saturation and
// ponding arrays are needed.
bool hydraulicmixingcell::any_runoff_split() const {
    for (std::int64_t z = 1; z <= zone_runoff_split.size(); ++z)
        if (zone_runoff_split(z)) return true;
    return false;
}

// Names end up in file names: a name that could leave the output folder or hold unprintable
// characters is refused.
void validate_name(const hydraulicmixingcell& h, std::string_view what, const std::string& name) {
    bool bad = name.find('/') != std::string::npos || name.find("..") != std::string::npos;
    // The bytes are taken as unsigned so that those above 127, as in accented letters, do not turn
    // negative and fail the test for being below 32.
    for (unsigned char c : name)
        if (c < 32 || c == 127) bad = true;
    if (bad)
        setup_error(h.setup_file,
                    std::string(what) + " \"" + name + "\" holds \"/\", \"..\" or a control character");
}

// Sets the options that the set-up file does not supply, then reads the file. setup_file has to be
// set before init_hmc, which opens it by that name: prefix "run" gives "runo.hmc".
void hydraulicmixingcell::initialise_hmc(std::string_view prefix, int iphmc) {
    model_prefix = rt::rtrim(prefix.substr(0, std::min<std::size_t>(80, prefix.size())));
    setup_file = (rt::rtrim(prefix) + "o.hmc").substr(0, 80);
    saturation_cutoff = 0.99;
    modified_mixing_cell = true;
    simple_mixing_cell = false;
    large_bc_flux_override = false;
    large_bc_flux_override_ratio = 0.99;
    outflow_only_flux_override = true;
    outflow_only_flux_override_ratio = 0.99;
    // hmc_main raises the counter before it writes, so the first output of this run is number
    // iphmc + 1.
    output_count = iphmc;
    init_hmc();
}

// The file has no keys, so the reads must stay in exactly this order. Reading comes first, then
// the checks that need several items, the work arrays, the zone of each cell, the domain check,
// the starting fractions and finally the output files. Later stages use sizes and zones fixed by
// earlier ones, so moving one usually breaks another.
void hydraulicmixingcell::init_hmc() {
    namespace vd = vr_data;
    const int nn = vd::nn;
    utilsmod::ensuredirectoryexists("hmc");

    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    // With status old a missing set-up file is an open error, not a new empty file.
    opt.status = rt::OpenStatus::old;
    opt.form = rt::Form::unformatted;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, setup_file, opt), setup_file);
    SetupReader in(unit, setup_file);

    // Items whose value is dropped are still read, here and further down: skipping one would shift
    // all later items by a record.
    in.logical("item 1");
    in.logical("item 2");
    use_time_points = in.logical("use of time points");
    in.logical("item 4");
    // A fraction takes a name, a zone and a relabel record.
    nfrac = in.count("number of fractions", 256 + 8 + 2 * 12);
    // The cell count is bounded by the unknowns of the model and not by the file length, because
    // the per-cell records are optional and the file may rightly be short. A negative count
    // becomes zero.
    nnodes = std::max(0, in.integer("number of cells"));
    // Every unknown of the model is a cell: no more cells than unknowns are sized.
    if (nnodes > vd::nunk)
        input_error("Input error reading file " + setup_file +
                    ": number of cells = " + std::to_string(nnodes) + " is outside 0.." +
                    std::to_string(vd::nunk) + ", the unknowns of the model");
    // One column a boundary condition of the interpreted model, as the pre-processor writes it.
    nbcs = in.integer("number of boundary-condition columns");
    // Equality is required, not just an upper bound: the work arrays are set up with nbcs, while
    // the fraction lookup below is indexed with ifm::nbc().
    if (nbcs != ifm::nbc())
        input_error("Input error reading file " + setup_file + ": number of boundary-condition columns = " +
                    std::to_string(nbcs) + " is outside " + std::to_string(ifm::nbc()) + ".." +
                    std::to_string(ifm::nbc()) + ", one column a boundary condition of the model");

    // Name lists are vectors counted from 0, the numeric arrays count from 1; hence the f - 1 and
    // z - 1 wherever a name is used.
    frac_name.assign(static_cast<std::size_t>(nfrac), std::string());
    // The statuses are combined with |, which runs all the allocations and gives a nonzero result
    // if one of them failed.
    check_alloc(frac_zone.allocate(nfrac) | frac_relabel.allocate(nfrac), "hmc fraction arrays");
    for (int f = 1; f <= nfrac; ++f) {
        std::string tag = " of fraction " + std::to_string(f);
        frac_name[static_cast<std::size_t>(f - 1)] = in.text("name" + tag, 256);
        validate_name(*this, "Fraction name", frac_name[static_cast<std::size_t>(f - 1)]);
        frac_zone(f) = in.integer("zone" + tag);
        frac_relabel(f) = in.logical("relabel flag" + tag);
    }

    // A zone takes a name, a node list of nn numbers and four flag records.
    nzones = in.count("number of zones", 88 + 8 + 4 * static_cast<std::int64_t>(std::max(nn, 0)) + 4 * 12);
    zone_name.assign(static_cast<std::size_t>(nzones), std::string());
    check_alloc(zone_nodes.allocate(std::max(nn, 0), nzones) | zone_fixed.allocate(nzones) |
                    zone_runoff_split.allocate(nzones),
                "hmc zone arrays");
    for (int z = 1; z <= nzones; ++z) {
        std::string tag = " of zone " + std::to_string(z);
        zone_name[static_cast<std::size_t>(z - 1)] = in.text("name" + tag, 80);
        validate_name(*this, "Zone name", zone_name[static_cast<std::size_t>(z - 1)]);
        // The list goes straight into the nn entries of column z, which are adjacent in storage.
        // Unused places at its end hold 0, and the loops that use a list stop at the first 0.
        in.record("node list" + tag, [&](rt::RecordReader& r) {
            return r.get_n(zone_nodes.data() + std::int64_t(z - 1) * nn, nn);
        });
        zone_fixed(z) = in.logical("fixed flag" + tag);
        in.integer("item 4" + tag);
        zone_runoff_split(z) = in.logical("runoff split flag" + tag);
        in.logical("item 6" + tag);
    }
    // These checks wait until the zones are read because nzones is unknown while the fractions are
    // read. Zone 0 is accepted.
    for (int f = 1; f <= nfrac; ++f) {
        if (frac_zone(f) < 0 || frac_zone(f) > nzones)
            setup_error(setup_file, "zone " + std::to_string(frac_zone(f)) + " of fraction " +
                                        std::to_string(f) + " outside 0.." + std::to_string(nzones));
        // A relabelled fraction needs the fraction two places on. With nfrac = 5, fraction 3 may
        // be relabelled (target 5) but fraction 4 may not (target 6).
        if (frac_relabel(f) && f + 2 > nfrac)
            setup_error(setup_file, "relabel target of fraction " + std::to_string(f) + " beyond the " +
                                        std::to_string(nfrac) + " fractions");
    }

    use_output_zones = in.logical("use of output zones");
    if (use_output_zones) {
        noutzones =
            in.count("number of output zones", 88 + 8 + 4 * static_cast<std::int64_t>(std::max(nn, 0)));
        outzone_name.assign(static_cast<std::size_t>(noutzones), std::string());
        // Holds one zone's node list at a time; what is kept is a bit per node, packed into one
        // column of words per output zone. A node listed twice just sets the same bit again.
        rt::Array<int> scratch;
        check_alloc(outzone_domain.allocate(noutzones * ifm::ndomains()) |
                        outzone_nodes.allocate(bitarraymod::bitarraysize(nn), noutzones) |
                        scratch.allocate(nn),
                    "hmc output arrays");
        for (int z = 1; z <= noutzones; ++z) {
            std::string tag = " of output zone " + std::to_string(z);
            outzone_name[static_cast<std::size_t>(z - 1)] = in.text("name" + tag, 80);
            validate_name(*this, "Output zone name", outzone_name[static_cast<std::size_t>(z - 1)]);
            in.record("node list" + tag, [&](rt::RecordReader& r) { return r.get(scratch); });
            for (int i = 1; i <= nn; ++i) {
                int k = scratch(i);
                // Zero ends the list. This test must come before the range check, which would
                // otherwise refuse the padding.
                if (k == 0) break;
                if (k < 1 || k > nn)
                    setup_error(setup_file,
                                "node " + std::to_string(k) + tag + " outside 1.." + std::to_string(nn));
                bitarraymod::bitarrayset2(
                    bitarraymod::BitWords(outzone_nodes.data() + (z - 1) * outzone_nodes.size(1),
                                          outzone_nodes.size(1)),
                    k);
            }
        }
    }

    check_alloc(frac.allocate(nnodes, nfrac), "hmc frac array");
    initial_fractions = in.logical("initial fractions flag");
    if (initial_fractions) {
        // A record holds one fraction for all cells, while frac keeps the fractions of one cell
        // side by side, as the block copies in hmc_main rely on. The values therefore pass through
        // a column buffer and are spread out one by one.
        std::vector<double> column(static_cast<std::size_t>(nnodes));
        for (int f = 1; f <= nfrac; ++f) {
            in.record("initial fractions of fraction " + std::to_string(f),
                      [&](rt::RecordReader& r) { return r.get_n(column.data(), nnodes); });
            for (int u = 1; u <= nnodes; ++u) frac(u, f) = column[static_cast<std::size_t>(u - 1)];
        }
    }

    // Comes after the set-up fractions have been read, so that the restart values replace them and
    // the file is still positioned at the next item.
    if (vd::restart_sim >= 2) {
        // The matrix of the run before is taken only when it fits this model; an empty one
        // (written before that run analysed a step) leaves the fractions of the set-up.
        std::int64_t r1 = frac_restart.allocated() ? frac_restart.size(1) : 0;
        std::int64_t r2 = frac_restart.allocated() ? frac_restart.size(2) : 0;
        if (r1 == nnodes && r2 == nfrac && frac_restart.allocated()) {
            // Setting the flag also keeps the "_initial" default further down from writing 1.0
            // over the restored fractions.
            initial_fractions = true;
            for (int l = 1; l <= nfrac; ++l)
                for (int u = 1; u <= nnodes; ++u) frac(u, l) = frac_restart(u, l);
        } else if (r1 == 0 && r2 == 0) {
            warningmsg(
                "The restart state holds no mixing-cell fractions: the fractions of the set-up are used.");
        } else {
            input_error("Restart state file restart_state.dat: mixing-cell fractions of shape " +
                        std::to_string(r1) + " x " + std::to_string(r2) + " do not match the model's " +
                        std::to_string(nnodes) + " x " + std::to_string(nfrac));
        }
        // The values now live in frac, or there were none to take. The call is also reached when
        // the matrix was never allocated.
        frac_restart.deallocate();
    }

    if (use_time_points) {
        // A time point is a record of one real.
        int ntp = in.count("number of time points", 16);
        check_alloc(time_points.allocate(ntp), "hmc time_points array");
        for (int i = 1; i <= ntp; ++i) time_points(i) = in.real("time point " + std::to_string(i));
    }

    // The method decides how hmc_main divides the step: 1 gives each active cell a count from its
    // own ratio, 2 groups the cells into ratio classes, and 3 uses the largest ratio for all of
    // them.
    substep_method = in.integer("sub-step method");
    in.logical("item 17");
    outlet_inflow_mix = in.logical("outlet inflow mix flag");
    ratio_cut_flag = in.logical("ratio cut flag");
    frac_reset_on = in.logical("fraction reset flag");
    output_fractions_only = in.logical("output fractions only flag");
    output_neighbour_flux = in.logical("output neighbour flux flag");
    output_bc_flux = in.logical("output boundary-condition flux flag");
    output_exchange_flux = in.logical("output exchange flux flag");
    error_cutoff = in.real("error cutoff");
    rel_error_volume = in.real("relative error volume");
    ratio_cutoff = in.real("ratio cutoff");
    min_volume = in.real("minimum volume");
    class_limit = in.integer("class limit");
    use_downward_flux = in.logical("downward flux flag");
    // The entries are read and dropped; a count of zero or less reads none.
    if (use_downward_flux) {
        int n = in.integer("number of downward flux entries");
        for (int i = 1; i <= n; ++i) in.integer("downward flux entry " + std::to_string(i));
    }
    // The last record has been taken, so nothing may be read through in after this.
    newfileunitmod::freeunit(unit);

    if (substep_method < 1 || substep_method > 3)
        setup_error(setup_file, "sub-step method " + std::to_string(substep_method) + " is not 1, 2 or 3");
    auto nonneg = [&](const char* what, double v) {
        // Written as !(v >= 0.0) because a comparison with NaN is false: v < 0.0 would let NaN
        // through.
        if (!(v >= 0.0)) setup_error(setup_file, std::string(what) + " must not be negative or NaN");
    };
    nonneg("error cutoff", error_cutoff);
    nonneg("relative error volume", rel_error_volume);
    nonneg("ratio cutoff", ratio_cutoff);
    nonneg("minimum volume", min_volume);
    nonneg("class limit", class_limit);

    // The neighbour and exchange arrays are rectangular, so they are sized by the largest count
    // found in any domain.
    int nneigh = 0;
    int nexch = 0;
    for (int d = 1; d <= ifm::ndomains(); ++d) {
        nneigh = std::max(nneigh, ifm::numneighborsmax(d));
        nexch = std::max(nexch, ifm::numexchmax(d));
    }
    // With exchanges between domains the relabel target may lie four places on, which is stricter
    // than the earlier check. With nfrac = 6, fraction 3 passes the first test (target 5) and is
    // refused here (target 7). The test stands here because nexch has only just been found.
    if (nexch > 0)
        for (int f = 1; f <= nfrac; ++f)
            if (frac_relabel(f) && f + 4 > nfrac)
                setup_error(setup_file, "relabel target of fraction " + std::to_string(f) + " beyond the " +
                                            std::to_string(nfrac) + " fractions");
    // Must precede the zone loops, which write into node_zone and node_zone_orig.
    allocate_hmc_types(nnodes, nexch, nbcs, nneigh);

    for (int z = 1; z <= nzones; ++z)
        for (int i = 1; i <= nn; ++i) {
            int k = zone_nodes(i, z);
            if (k == 0) break;
            if (k < 1 || k > nnodes)
                setup_error(setup_file, "cell " + std::to_string(k) + " of zone " + std::to_string(z) +
                                            " outside 1.." + std::to_string(nnodes));
            // A cell listed in several zones ends up in the last of them. Both arrays are set
            // because hmc_main copies node_zone_orig back into node_zone at the start of each
            // step, after cells may have been taken out of the analysis by a zone of 0.
            node_zone(k) = z;
            node_zone_orig(k) = z;
        }
    zone_nodes.deallocate();

    // Gives cell k the zone of another cell, replacing whatever the lists gave it; an unzoned
    // source makes k unzoned too. Pairs outside 1..nnodes are passed over without a message. It
    // must run after the zone lists are applied and before the unzoned cells are counted.
    auto copy_zone = [&](int k, int from) {
        if (k < 1 || k > nnodes || from < 1 || from > nnodes) return;
        node_zone(k) = node_zone(from);
        node_zone_orig(k) = node_zone_orig(from);
    };
    // The link table counts from 1, so the first number of the range reads entry 1.
    for (int k = vd::wallnodestartpm; k <= vd::wallnodeendpm; ++k)
        copy_zone(k, vd::linkwallnodepm(k - vd::wallnodestartpm + 1));
    // Covers the nnwall numbers that end at wallnodeend: with wallnodeend = 50 and nnwall = 10,
    // cells 41 to 50. The test k >= 1 is needed here although copy_zone has its own, because
    // link_wall2olf(k) is evaluated before the call.
    for (int k = vd::wallnodeend - vd::nnwall + 1; k <= vd::wallnodeend; ++k)
        if (k >= 1) copy_zone(k, vd::link_wall2olf(k));

    // Every cell a domain reports must lie in 1..nnodes and belong to exactly one domain.
    rt::Array<int> seen;
    // Holds the domain that reported each cell, so a second report can name both. The test for a
    // duplicate depends on the new array starting at zero.
    check_alloc(seen.allocate(nnodes), "hmc node_domain_link array");
    int unzoned = 0;
    for (int d = 1; d <= ifm::ndomains(); ++d)
        for (int j = 1; j <= ifm::numnodes(d); ++j) {
            int u = ifm::unknown(d, j);
            if (u < 1 || u > nnodes)
                setup_error(setup_file, "unknown " + std::to_string(u) + " of the " + ifm::longname(d) +
                                            " domain outside the " + std::to_string(nnodes) + " cells");
            if (seen(u) != 0)
                setup_error(setup_file, "unknown " + std::to_string(u) + " is reported by the " +
                                            ifm::longname(seen(u)) + " and the " + ifm::longname(d) +
                                            " domains");
            seen(u) = d;
            node_domain_link(u) = d;
            if (node_zone_orig(u) == 0) ++unzoned;
        }
    // Together with the duplicate test this proves one domain per cell. hmc_main depends on it:
    // its pass over the domains resets each cell and computes its volumes once, and a cell without
    // a domain would keep the values of the step before.
    for (int u = 1; u <= nnodes; ++u)
        if (seen(u) == 0) setup_error(setup_file, "cell " + std::to_string(u) + " is reported by no domain");
    if (unzoned > 0)
        warningmsg("HMC: " + std::to_string(unzoned) +
                   " cells belong to no zone and are left out of the analysis.");

    // Without given fractions a cell starts filled with the water of its own zone: in zone "sand"
    // the fraction "sand_initial" becomes 1.0. A zone with no such fraction sets nothing, and
    // unzoned cells are skipped since they have no zone name to look up.
    if (!initial_fractions)
        for (int d = 1; d <= ifm::ndomains(); ++d)
            for (int j = 1; j <= ifm::numnodes(d); ++j) {
                int u = ifm::unknown(d, j);
                int z = node_zone(u);
                if (z == 0) continue;
                int f = find_fraction(*this, zone_name[static_cast<std::size_t>(z - 1)] + "_initial");
                if (f > 0) frac(u, f) = 1.0;
            }

    int nb = ifm::nbc();
    // The table is built when time points are off and at least one zone has no runoff split. With
    // no zones any_of is false and nothing is allocated.
    bool lookup = !use_time_points &&
                  std::any_of(zone_runoff_split.begin(), zone_runoff_split.end(), [](bool b) { return !b; });
    if (lookup) {
        check_alloc(frac_lookup.allocate(nzones * nb), "HMC fraction name lookup array");
        // Names are matched once here and kept as numbers. The table is flat, with the boundary
        // conditions of a zone adjacent: for nb = 4, zone 2 and condition 3 use entry (2 - 1) * 4
        // + 3 = 7.
        for (int z = 1; z <= nzones; ++z)
            for (int b = 1; b <= nb; ++b)
                frac_lookup((z - 1) * nb + b) =
                    find_fraction(*this, zone_name[static_cast<std::size_t>(z - 1)] + "_" + ifm::bcname(b));
    }

    mix_v.assign(static_cast<std::size_t>(nfrac), 0.0);
    mix_g.assign(static_cast<std::size_t>(nfrac), 0.0);
    mix_seed.assign(static_cast<std::size_t>(nfrac), 0.0);

    // The output files are set up last, after all the checks above, so a refused set-up stops
    // before reaching them.
    inithmcinfofile(*this);
    if (use_output_zones) inithmcoutputzonefiles(*this);
}

// Sizes the arrays kept per cell. It reads nfrac from the object, so that must be set first.
// Negative sizes become 0, which gives empty arrays for a model without, say, exchanges.
void hydraulicmixingcell::allocate_hmc_types(int nn, int nexch, int nb, int nneigh) {
    nn = std::max(nn, 0);
    nexch = std::max(nexch, 0);
    nb = std::max(nb, 0);
    nneigh = std::max(nneigh, 0);
    int nf = std::max(nfrac, 0);
    check_alloc(node_domain_link.allocate(nn), "hmc node_domain_link array");
    check_alloc(node_zone.allocate(nn) | node_zone_orig.allocate(nn), "hmc node_zone array");
    check_alloc(Vin.allocate(nn, nf), "hmc Vin array");
    check_alloc(Vout.allocate(nn), "hmc Vout array");
    check_alloc(Vin_adj.allocate(nn, nneigh), "hmc Vin_adj array");
    check_alloc(Vexch.allocate(nn, nexch), "hmc Vexch array");
    check_alloc(HMC_ratio_arr.allocate(nn), "hmc HMC_ratio_arr array");
    check_alloc(HMC_ratio_arr_orig.allocate(nn), "hmc HMC_ratio_arr_orig array");
    check_alloc(reset_reason.allocate(nn), "hmc reset_reason array");
    // These hold a cell's division of the step. With method 1 and a ratio of 3.4, hmc_main sets
    // loop_num_arr to 3, dt_ratio_arr to 1 / 3.4 = 0.294 and dt_ratio_end_arr to 1 - 3 / 3.4 =
    // 0.118: three equal sub-steps and a shorter last one that completes the step.
    check_alloc(dt_ratio_arr.allocate(nn), "hmc dt_ratio_arr array");
    check_alloc(dt_ratio_end_arr.allocate(nn), "hmc dt_ratio_end_arr array");
    check_alloc(loop_num_arr.allocate(nn), "hmc loop_num_arr array");
    check_alloc(active_nodes.allocate(nn), "hmc active nodes array");
    // Boundary volumes are stored as a packed list: bc_first and bc_count mark the stretch of
    // bc_vol that belongs to a cell, which avoids a full table of cells by boundary conditions.
    check_alloc(bc_first.allocate(nn) | bc_count.allocate(nn) | vol_written.allocate(nn), "hmc Vin_BC array");
    bc_vol.clear();
    // A vector reports lack of memory by throwing, the arrays by a status. The exception is turned
    // into a nonzero status so that both end in check_alloc.
    try {
        mix_cell.assign(static_cast<std::size_t>(nn), MixCell{0.0, 0.0, 0.0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        check_alloc(41, "hmc sub-step inflow array");
    }
    mix_in.clear();
}

// Searches the cell's stretch of bc_vol. Cells count from 1 but positions in bc_vol from 0: with
// bc_first = 4 and bc_count = 3 the entries 4, 5 and 6 are tried. Returns null when the cell has
// no entry for k. hmc_main clears bc_vol at each step, so the pointer must not be kept.
const hydraulicmixingcell::BcVolume* hydraulicmixingcell::bc_volume(int u, int k) const {
    for (int p = bc_first(u); p < bc_first(u) + bc_count(u); ++p)
        if (bc_vol[static_cast<std::size_t>(p)].k == k) return &bc_vol[static_cast<std::size_t>(p)];
    return nullptr;
}

// A missing entry reads as zero volume, so callers can ask for any column k without first checking
// that the cell has it.
double hydraulicmixingcell::Vin_BC(int u, int k) const {
    const BcVolume* v = bc_volume(u, k);
    return v ? v->vin : 0.0;
}

double hydraulicmixingcell::Vout_BC(int u, int k) const {
    const BcVolume* v = bc_volume(u, k);
    return v ? v->vout : 0.0;
}

// Some of these arrays exist only under certain options, such as ratio_class for method 2 or
// ponding for runoff split, and zone_nodes is already released during set-up. The calls therefore
// rely on deallocate accepting an array that holds nothing.
void hydraulicmixingcell::deallocate_hmc_types() {
    zone_nodes.deallocate();
    zone_fixed.deallocate();
    zone_runoff_split.deallocate();
    frac_zone.deallocate();
    frac_relabel.deallocate();
    node_zone_orig.deallocate();
    node_zone.deallocate();
    node_domain_link.deallocate();
    frac.deallocate();
    frac_restart.deallocate();
    time_points.deallocate();
    frac_lookup.deallocate();
    outzone_nodes.deallocate();
    outzone_domain.deallocate();
    Vin.deallocate();
    Vout.deallocate();
    Vin_adj.deallocate();
    Vexch.deallocate();
    HMC_ratio_arr.deallocate();
    HMC_ratio_arr_orig.deallocate();
    dt_ratio_arr.deallocate();
    dt_ratio_end_arr.deallocate();
    loop_num_arr.deallocate();
    reset_reason.deallocate();
    active_nodes.deallocate();
    bc_first.deallocate();
    bc_count.deallocate();
    vol_written.deallocate();
    bc_vol.clear();
    // Swapping with an empty vector gives the storage back; clear() would keep its capacity.
    std::vector<MixCell>().swap(mix_cell);
    mix_in.clear();
    ratio_class.deallocate();
    sub_calc_arr.deallocate();
    subtime_fractions.deallocate();
    vertically_saturated.deallocate();
    ponding.deallocate();
    frac_step_start.deallocate();
}

}  // namespace tnw::hmc_mod
