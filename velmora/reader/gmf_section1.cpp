// Section 1 of the general model file: title, units and run switches.
#include <algorithm>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/readerstate.h"

namespace tnw::generalmodelfile {

using modelarchive::ensure;
using modelarchive::Text;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

// Picks the mass balance layouts for a code: 1 fixed-point, 2 exponent, 3 general form. The
// layouts share their number columns, 30, 55 and 80, so that lines with three, two or one number
// align; 20-character fields leave five blanks between them.
void set_balance_formats(int code) {
    const char* f3[] = {"(a,t30,f20.10,t55,f20.10,t80,f20.10,a20)",
                        "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                        "(a,t30,1pg20.10e3,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    // Same columns as above, but the label starts at column 6, which indents the entries of a
    // sublist.
    const char* f3s[] = {"(t6,a,t30,f20.10,t55,f20.10,t80,f20.10,a20)",
                         "(t6,a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                         "(t6,a,t30,1pg20.10e3,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    // Without the number at column 30; this layout serves both fmt_out_only and fmt2.
    const char* fo[] = {"(a,t55,f20.10,t80,f20.10,a20)", "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                        "(a,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    const char* f1[] = {"(a,t80,f20.10,a20)", "(a,t80,1pe20.10e3,a20)", "(a,t80,1pg20.10e3,a20)"};
    // Any other code selects no layout; the texts keep what they held.
    if (code < 1 || code > 3) return;
    vd::fmt3 = f3[code - 1];
    vd::fmt3_sublist = f3s[code - 1];
    vd::fmt_out_only = fo[code - 1];
    vd::fmt2 = fo[code - 1];
    vd::fmt1 = f1[code - 1];
}

}  // namespace

// Codes mean the same forms as in set_balance_formats. Section 1 only stores time_format; these
// texts follow it once this is called with that code. The exponent form fills its 17 characters
// exactly: sign, digit, point, ten decimals and a four-character exponent.
void set_time_formats(int code) {
    const char* t2[] = {"(f6.2,3(f17.5),a)", "(f6.2,3(1pe17.10),a)", "(f6.2,3(1pg17.10),a)"};
    const char* t3[] = {"(a,f17.5,a,i6,a,i6,a)", "(a,1pe17.10,a,i6,a,i6,a)", "(a,1pg17.10,a,i6,a,i6,a)"};
    if (code < 1 || code > 3) return;
    vd::tfmt2 = t2[code - 1];
    vd::tfmt3 = t3[code - 1];
}

// Each call below is one record, so their order is the file layout for reading and writing alike.
// Optional records depend on a switch or count handled earlier, which therefore has to stay ahead
// of them. The node count nn and the grid dimensions must be known on entry.
void section1(modelarchive::Archive& ar) {
    const bool rd = ar.reading();
    ar.rec(vd::ntit);
    // A title line takes 60 characters in the record below, and the count is checked before it
    // sizes the array.
    modelarchive::check_count(ar, vd::ntit, 0, 60, "Title line count");
    if (rd) {
        check_alloc(vd::title.allocate(std::max(vd::ntit, 0)), "Title arrays");
        vd::title.fill("");
    } else {
        ensure(ar, vd::title, std::max(vd::ntit, 0), "Title arrays");
    }
    ar.rec(Texts{vd::title, 60});
    ar.object(vd::units);
    if (rd) unitsparsermod::setbaseunits(vd::units.handle());
    // The catalogue itself is opened by the initialisation driver (open_output_catalogue).
    ar.rec(readerstate::outputcatalogue);
    ar.rec(vd::lst_off);
    ar.rec(vd::pestfiles);
    // One value per porous-medium node; an array that already exists is kept as it is.
    if (rd && vd::pestfiles && !vd::flux1d_pest.allocated()) {
        check_alloc(vd::flux1d_pest.allocate(vd::nn), "1D flux pest array");
    }
    ar.rec(vd::channel_critical_depth_version);
    ar.rec(vd::flux_nodal_outlet_version);
    ar.rec(vd::finite_diff);
    ar.rec(vd::ifdm_olf);
    ar.rec(vd::massbal);
    ar.rec(vd::saturated);
    ar.rec(vd::quasi_steady_gw);
    ar.rec(vd::linear_sw_slope);
    ar.rec(vd::hydhead);
    ar.rec(vd::transport);
    ar.rec(vd::travel_time);
    ar.rec(vd::mean_age);
    // Not in the file: reading sets it from mean_age, replacing whatever it held.
    if (rd) vd::zoned_zero_source_exists = vd::mean_age;
    ar.rec(vd::capture_zone);
    ar.rec(vd::tracecontsource);
    ar.rec(vd::loading);
    ar.rec(vd::hydromechs);
    ar.rec(vd::yvert);
    ar.rec(vd::rem_neg_c);
    ar.rec(vd::rem_neg_c_global);
    ar.rec(vd::blockel);
    ar.rec(vd::n_flow_check);
    ar.rec(vd::n_flow_check_tol);
    ar.rec(vd::runtime_debug);
    ar.rec(vd::writeflowdivergence);
    ar.rec(vd::max_bc_output);
    // On writing, true only for a block mesh whose grid lines are held, with xi standing for all
    // three axes. On reading it starts false and takes the value from the file.
    bool gridlines = ar.writing() && vd::blockel && vd::xi.allocated();
    ar.rec(gridlines);
    ar.rec(vd::mass_balance_format);
    // Reading applies the code at once; writing leaves the current layouts alone.
    if (rd) set_balance_formats(vd::mass_balance_format);
    ar.rec(vd::time_format);
    ar.rec(vd::outputtimeindexwidth);
    // Output counters are cut from their ten-digit form.
    modelarchive::check_item(ar, vd::outputtimeindexwidth, 1, 10, "Output time index width");
    ar.rec(tnwbinaryfilemod::writelegacybinformat);
    // When writing, gridlines already implies blockel, so the first test matters only for a file
    // being read.
    if (vd::blockel && gridlines) {
        // The extents are the grid dimensions of the porous-medium node file at this point.
        ensure(ar, vd::xi, std::max(vd::nx, 0), "xi,yi,zi coordinate arrays");
        ensure(ar, vd::yi, std::max(vd::ny, 0), "xi,yi,zi coordinate arrays");
        ensure(ar, vd::zi, std::max(vd::nz, 0), "xi,yi,zi coordinate arrays");
        ar.rec(vd::xi);
        ar.rec(vd::yi);
        ar.rec(vd::zi);
    }
    ar.rec(vd::tetra);
    ar.rec(vd::netet);
    ar.rec(vd::tetramesh);
    ar.rec(vd::gal_mode);
    ar.rec(vd::axisym);
    ar.rec(vd::saltwater_head_out);
    ar.rec(vd::env_head_out);
    ar.rec(vd::fluid_pressure);
    ar.rec(vd::initial_press_from_head);
    ar.rec(vd::initial_psi_from_head);
    ar.rec(vd::inithead);
    ar.rec(vd::timesteps2file);
    ar.rec(vd::sound_on);
    ar.rec(vd::density);
    ar.rec(vd::output_fluid_props);
    ar.rec(vd::oberbeck_boussinesq);
    ar.rec(vd::apply_cnoise);
    ar.rec(vd::cnoise);
    ar.rec(vd::interpdepth2gwt);
    ar.rec(vd::nodelay_compaction);
    // Four arrays of nn entries are made ready, but only preconhead has a record in the file.
    if (vd::nodelay_compaction) {
        const char* label = "preconsolidation head arrays";
        ensure(ar, vd::preconhead, vd::nn, label);
        ensure(ar, vd::compaction, vd::nn, label);
        ensure(ar, vd::compdt, vd::nn, label);
        ensure(ar, vd::compdt2, vd::nn, label);
        ar.rec(vd::preconhead);
    }
    ar.rec(vd::interactive_run);
    // The mode and the two file names are present only for an interactive run; otherwise the
    // variables keep their earlier values.
    if (vd::interactive_run) {
        ar.rec(vd::interactive_mode);
        ar.rec(Text{vd::signature_file_out, 300});
        ar.rec(Text{vd::signature_file_in, 300});
    }
    ar.rec(vd::temp_heat_flow);
    ar.rec(vd::time_step_amd);
    ar.rec(vd::isotherm);
    ar.rec(vd::user_corr_frac_vel);
    ar.rec(vd::stairway_fractures);
    ar.rec(vd::stair_factor_x);
    ar.rec(vd::stair_factor_y);
    ar.rec(vd::stair_factor_z);
    ar.rec(vd::kxterms);
    // These eight values share one record; splitting the call would change the file layout.
    ar.rec(vd::kphead, vd::kpconc, vd::kpvel, vd::kpsat, vd::kwrith, vd::kpmasb, vd::kpkrw_elem,
           vd::kpsw_elem);
    ar.rec(vd::echo_to_output);
    ar.rec(vd::write_time_report);
    ar.rec(vd::track_sim_progress);
    // Stays after the grid lines, whose arrays are sized by the earlier counts.
    ar.rec(vd::nx, vd::ny, vd::nz);
    // They replace the node file's counts, held as those are to the nodes of the mesh: the sheets
    // size the per-layer arrays of set-up.
    if (ar.reading()) {
        modelarchive::check_item(ar, vd::nx, 0, vd::nn, "node count nx");
        modelarchive::check_item(ar, vd::ny, 0, vd::nn, "node count ny");
        modelarchive::check_item(ar, vd::nz, 0, vd::nn, "node sheet count nz");
    }
    ar.rec(vd::tv_pm_npanel);
    // A time of 8 bytes and a file name of 256 characters follow for every panel.
    modelarchive::check_count(ar, vd::tv_pm_npanel, 0, 264, "Time-varying zone panel count");
    // Without panels neither record exists. With 10 panels the times take 80 bytes and the names
    // 2560, which is the 264 per panel checked above.
    if (vd::tv_pm_npanel > 0) {
        ensure(ar, vd::tv_pm_times, vd::tv_pm_npanel, "Time varying PM zones from file arrays");
        ensure(ar, vd::tv_pm_files, vd::tv_pm_npanel, "Time varying PM zones from file arrays");
        ar.rec(vd::tv_pm_times);
        ar.rec(Texts{vd::tv_pm_files, 256});
    }
}

}  // namespace tnw::generalmodelfile
