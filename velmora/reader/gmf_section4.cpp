// Section 4 of the general model file: state arrays, unknown numbering, initial heads, time
// control, tolerances and iteration limits.
#include <algorithm>
#include <climits>

#include "rt/text.h"
#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/modelfiles.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::Text;
namespace vd = vr_data;

namespace {

// Start of an empty block: the smallest positive entry of the domain's link array from the
// porous-medium nodes when that array exists (INT_MAX when it has none), otherwise 0.
int empty_block_start(const rt::Array<int>& link) {
    if (!link.allocated()) return 0;
    int s = INT_MAX;
    for (int v : link)
        if (v > 0) s = std::min(s, v);
    return s;
}

// Sets the inclusive range s..e of one domain in the global numbering, given the unknowns numbered
// before it. With before = 100 and count = 20 the range is 101..120. A count of zero or less gives
// e = s - 1, so a loop from s to e runs no times.
void block(int count, int before, const rt::Array<int>* link, int& s, int& e) {
    if (count > 0) {
        s = before + 1;
        e = s + count - 1;
    } else {
        // A domain without a link array gets 0..-1; one whose smallest positive link is 42 gets
        // 42..41.
        s = link ? empty_block_start(*link) : 0;
        // INT_MAX - 1 keeps the empty range without overflow.
        e = s == INT_MAX ? INT_MAX - 1 : s - 1;
    }
}

// Sizes the arrays that hold one entry per unknown. nunk must have its final value by now, cutoff
// wall nodes included, because these lengths come from it.
void allocate_state(Archive& ar) {
    const int n = vd::nunk;
    ensure(ar, vd::hold, n, "hold(nunk)");
    ensure(ar, vd::delu, n, "delu(nunk)");
    ensure(ar, vd::ic, n, "ic(nunk)");
    ensure(ar, vd::inactnode, n, "inactnode(nunk)");
    ensure(ar, vd::hnew, n, "hnew(nunk)");
    ensure(ar, vd::qbc_head, n, "QBc_Head(nunk)");
    ensure(ar, vd::fracnode, n, "fracnode(nunk)");
    ensure(ar, vd::olfnode, n, "olfnode(nunk)");
    ensure(ar, vd::wellnode, n, "wellnode(nunk)");
    // The two flow check arrays are needed only with the check switched on.
    if (vd::n_flow_check) {
        ensure(ar, vd::n_flow_pos, n, "n_flow_pos(nunk)");
        ensure(ar, vd::n_vol, n, "n_vol(nunk)");
    }
}

// The heads go through a file of their own; the archive carries just the flag and, for a restart
// file, its name. With krestar off and restart_sim above 1, neither branch runs and no heads are
// transferred here.
void initial_heads(Archive& ar) {
    ar.rec(vd::krestar);
    if (vd::krestar) {
        // The name is recorded first because the call below needs it, and when reading it is known
        // only after this record.
        ar.rec(Text{vd::flow_restart_file_name, 256});
        if (ar.reading())
            readinitialheadfromrestartfile(vd::flow_restart_file_name);
        else
            writeinitialheadrestartfile(vd::flow_restart_file_name);
    } else if (vd::restart_sim <= 1) {
        // Trailing blanks are trimmed so that the suffix joins the prefix directly: "run1   "
        // gives "run1o.hi".
        const std::string name = rt::rtrim(vd::prefix) + "o.hi";
        if (ar.reading())
            readinitialhead(name);
        else
            writeinitialhead(name);
    }
}

// Transfers the time-step control records, which exist only for transient flow or transport.
// steady_state must therefore be recorded before the call, as must tcontrol, which decides how far
// the record sequence goes.
void time_control(Archive& ar) {
    const bool rd = ar.reading();
    const bool c1 = !vd::steady_state || vd::transport;
    if (!c1) return;
    ar.rec(vd::twc);
    ar.rec(vd::output_peclet);
    ar.rec(vd::pectol, vd::courtol);
    ar.rec(vd::pecletverbose);
    ar.rec(vd::courantverbose);
    ar.rec(vd::lcheck_solve_c);
    // Without time-step control the sequence ends here. The reader clears the control flags, since
    // no later record will set them; a writer leaves the model's flags as they are.
    if (!vd::tcontrol) {
        if (rd) {
            for (bool* b : {&vd::control_head, &vd::control_sat, &vd::control_nr, &vd::control_npicard,
                            &vd::control_depth, &vd::control_conc, &vd::control_mass_change,
                            &vd::control_mass_error, &vd::control_por, &vd::control_ap})
                *b = false;
        }
        return;
    }
    ar.rec(vd::deltain);
    // The recorded step is still consumed on a restart, which keeps the reader at the right
    // record, and is then replaced by the step carried over in re_delta.
    if (rd && vd::restart_sim > 1) vd::deltain = vd::re_delta;
    ar.rec(vd::deltamin);
    ar.rec(vd::deltamax);
    ar.rec(vd::dtfac_min, vd::dtfac_max);
    // These pairs of switch and allowed change belong to transient flow, so a steady flow run with
    // transport has no such records. The depth pair also needs overland flow.
    if (!vd::steady_state) {
        ar.rec(vd::control_head, vd::dh_allowed);
        ar.rec(vd::control_sat, vd::ds_allowed);
        ar.rec(vd::control_nr, vd::nnri_allowed);
        if (vd::overland_flow) ar.rec(vd::control_depth, vd::dd_allowed);
    }
    if (vd::density) ar.rec(vd::control_npicard, vd::npicard_allowed);
    ar.rec(vd::control_conc);
    ar.rec(vd::relative_conc_change);
    ar.rec(vd::control_mass_change, vd::dm_change_allowed);
    ar.rec(vd::control_mass_error, vd::dm_error_allowed);
    ar.rec(vd::control_por, vd::dp_allowed);
    ar.rec(vd::control_ap, vd::dap_allowed);
}

// The Newton records are present only when the model is not fully saturated; both directions test
// the same flag, so the record order stays in step.
void newton_settings(Archive& ar) {
    if (vd::saturated) return;
    ar.rec(vd::maxnewt);
    ar.rec(vd::minnewt);
    ar.rec(vd::epsilon);
    ar.rec(vd::scalejacobianeps);
    ar.rec(vd::delnewt);
    ar.rec(vd::resnewt);
    ar.rec(vd::nr_2norm_restol);
    ar.rec(vd::newtondualconvcheck);
    ar.rec(vd::under_rel);
    ar.rec(vd::upstream);
    ar.rec(vd::uwharmonic);
    ar.rec(vd::comprelfac);
    ar.rec(vd::min_relfac_allowed);
    ar.rec(vd::dellim);
    ar.rec(vd::newtinfo);
    // These two are derived from epsilon and not recorded, so the reader rebuilds them. An epsilon
    // of 1e-6 gives an epsinv of 1e6.
    if (ar.reading()) {
        vd::epsnoscale = vd::epsilon;
        vd::epsinv = 1.0 / vd::epsilon;
    }
    ar.rec(vd::nr_dhtol);
    ar.rec(vd::nr_ddtol);
    ar.rec(vd::nr_resnorm_check);
    ar.rec(vd::nr_resnorm_fac);
    ar.rec(vd::nr_max_resnorm);
    ar.rec(vd::nr_max_exch_olf);
    ar.rec(vd::nr_max_exch_olf_resid);
    // upstream was transferred earlier in this sequence, so the reader already knows whether this
    // record follows.
    if (vd::upstream) ar.rec(vd::upwfactor);
    ar.rec(vd::min_relfac_convergence);
}

}  // namespace

// Lays the domains end to end: porous medium, dual, overland, fracture, channel, well, tile. With
// nn = 100, no dual nodes, nnolf = 25 and nnfrac = 10, overland gets 101..125 and fractures
// 126..135.
void number_unknowns() {
    vd::pm_s = 1;
    vd::pm_e = vd::nn;
    // Negative counts are taken as zero, so that an absent domain does not shift the start of
    // those after it.
    const int nn = vd::nn, nd = std::max(vd::nndual, 0), no = std::max(vd::nnolf, 0),
              nf = std::max(vd::nnfrac, 0), nc = std::max(vd::channn, 0), nw = std::max(vd::wellnn, 0);
    block(vd::nndual, nn, nullptr, vd::dual_s, vd::dual_e);
    block(vd::nnolf, nn + nd, &vd::link_pm2olf, vd::olf_s, vd::olf_e);
    // The ends come from the first and last entries of the element map, which must be filled by
    // now. Without overland elements both keep their former values.
    if (vd::nnolf > 0 && vd::nolfe > 0) {
        vd::olfe_s = vd::iolf_3d_elem_map(1);
        vd::olfe_e = vd::iolf_3d_elem_map(vd::nolfe);
    }
    block(vd::nnfrac, nn + nd + no, &vd::link_pm2frac, vd::frac_s, vd::frac_e);
    block(vd::channn, nn + nd + no + nf, &vd::pmchanlink, vd::chanstartnunk, vd::chanendnunk);
    block(vd::wellnn, nn + nd + no + nf + nc, &vd::pmwelllink, vd::wellstartnunk, vd::wellendnunk);
    block(vd::tilenn, nn + nd + no + nf + nc + nw, &vd::pmtilelink, vd::tilestartnunk, vd::tileendnunk);
}

void section4(Archive& ar) {
    const bool rd = ar.reading();
    if (ar.writing()) {
        // The running count of unknowns as the reader has it at this point.
        vd::nunk = vd::nn + std::max(vd::nndual, 0) + std::max(vd::nnolf, 0) + std::max(vd::nnfrac, 0) +
                   std::max(vd::channn, 0) + std::max(vd::wellnn, 0) + std::max(vd::tilenn, 0);
    }
    // The wall nodes follow the tile block. With 150 unknowns so far and 6 wall nodes they become
    // 151..156 and nunk becomes 156. This has to come before the state arrays are sized.
    if (vd::cutoffwallpm) {
        vd::wallnodestartpm = vd::nunk + 1;
        vd::wallnodeendpm = vd::nunk + vd::numwallnodepm;
        vd::nunk += vd::numwallnodepm;
    }
    allocate_state(ar);
    number_unknowns();

    ar.rec(vd::specified_flow_field);
    if (vd::specified_flow_field) {
        ar.rec(Text{vd::flow_field_file, 256});
        ar.rec(Text{vd::velocity_field_file, 256});
    }
    initial_heads(ar);
    ar.rec(vd::steady_state);
    ar.rec(vd::tw);
    ar.rec(vd::tcontrol);
    ar.rec(vd::tinit);
    ar.rec(vd::nts_out);
    // The count is checked before it sizes an array; 8 is the size of one time value. The target
    // times below follow the same pattern.
    modelarchive::check_count(ar, vd::nts_out, 0, 8, "Output time count");
    ensure(ar, vd::output_time, std::max(vd::nts_out, 0), "Output time array");
    ar.rec(vd::output_time);
    ar.rec(vd::nts);
    modelarchive::check_count(ar, vd::nts, 0, 8, "Target time count");
    ensure(ar, vd::target_time, std::max(vd::nts, 0), "Target time array");
    ar.rec(vd::target_time);
    ar.rec(vd::output_all);
    // The format is derived when reading. Only the last target time is tested: 990001 turns format
    // 1 into 2, while exactly 990000 keeps it. The second call is needed because the first has
    // already applied the old format.
    if (rd) {
        set_time_formats(vd::time_format);
        // Without target times there is no last one to test.
        if (vd::time_format == 1 && vd::nts >= 1 && vd::target_time(vd::nts) > 990000.0) {
            vd::time_format = 2;
            set_time_formats(2);
        }
    }
    time_control(ar);
    ar.rec(vd::restol);
    ar.rec(vd::resreltol);
    ar.rec(vd::checkinitconv);
    ar.rec(vd::resdivtol);
    ar.rec(vd::maxfit);
    ar.rec(vd::maxtit);
    ar.rec(vd::isolv_info);
    ar.rec(vd::iaccel);
    ar.rec(vd::north);
    ar.rec(vd::ischek);
    ar.rec(vd::rstall);
    ar.rec(vd::level);
    ar.rec(vd::drtype);
    ar.rec(vd::thresh);
    ar.rec(vd::redblk);
    ar.rec(vd::symm);
    ar.rec(vd::maxpicard);
    ar.rec(vd::delpicard);
    newton_settings(ar);
    ar.rec(vd::writeinflcoeff);
    ar.rec(vd::useinflcoeffthreshold);
    if (vd::useinflcoeffthreshold) {
        // A writer takes the shape from the array it holds; a reader overwrites both numbers from
        // the records and then sizes the array to match.
        int rows = static_cast<int>(vd::inflcoeffthreshold.size(1));
        int cols = static_cast<int>(vd::inflcoeffthreshold.size(2));
        ar.rec(rows);
        ar.rec(cols);
        modelarchive::check_count(ar, rows, 0, 8, "Rows of the influence coefficient thresholds");
        // Each column holds one 8-byte value per row, so the size per column depends on the row
        // count just read. The cast keeps the product from overflowing int.
        modelarchive::check_count(ar, cols, 0, 8 * static_cast<std::int64_t>(rows),
                                  "Columns of the influence coefficient thresholds");
        ensure(ar, vd::inflcoeffindptr, vd::ne, "Influence coefficient threshold arrays");
        ensure(ar, vd::inflcoeffthreshold, std::max(rows, 0), std::max(cols, 0),
               "Influence coefficient threshold arrays");
        ar.rec(vd::inflcoeffthreshold);
        ar.rec(vd::inflcoeffindptr);
    }
    ar.rec(vd::runtimeinfo);
}

}  // namespace tnw::generalmodelfile
