// Section 12 of the general model file, the last: zoned overrides for time-varying zones,
// primary-variable switching, velocity fields from stored results, auto-save and restart
// switches, water-volume balances, the sub-readers of surface areas, tracked polygons and water
// age, the interpreter switches, downward-flux elements, particle tracking with its start
// definitions, defined transient flow and the time-varying topography switch.
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/particle/particletraceinitmod.h"
#include "velmora/model/vr_data/analysis_switches.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_sections9to12.h"
#include "velmora/reader/gmf_subwriters.h"
#include "velmora/reader/subreaders_mbalareas.h"
#include "velmora/reader/subreaders_zonedprops.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::Text;
namespace vd = vr_data;
namespace tp = trace_particle;

namespace {

// The switch leads its own block, so one early return serves both directions: when it is false,
// nothing more of this block is read or written. All arrays here run over nunk, which must be set
// by an earlier section.
void primary_variable_switching(Archive& ar) {
    ar.rec(vd::do_primary_variable_switching);
    if (!vd::do_primary_variable_switching) return;
    ensure(ar, vd::sat_solve, vd::nunk, "sat_solve array");
    ar.rec(vd::switch_t);
    ar.rec(vd::switch_f);
    ensure(ar, vd::change_prim, vd::nunk, "change_prim array");
    ensure(ar, vd::zone_node, vd::nunk, "change_prim array");
    // The number of excluded unknowns is not in the file but counted from the flags. It starts
    // from zero because the loop only adds: flags 1, 0, 0, 1 give 2.
    if (ar.reading()) vd::pvar_excluded = 0;
    for (int i = 1; i <= vd::nunk; ++i) {
        // Each flag passes through a bool, so any nonzero entry goes out as true. The assignment
        // below runs in both directions, so writing also reduces the entries in memory to plain
        // true or false.
        bool b = vd::change_prim(i) != 0;
        ar.rec(b);
        vd::change_prim(i) = b;
        if (ar.reading() && !b) ++vd::pvar_excluded;
    }
}

// The two switches are independent, and each one directly precedes the names it governs, so a
// reader knows from the switch whether a name follows.
void velocity_from_files(Archive& ar) {
    ar.rec(vd::v_from_file_h);
    if (vd::v_from_file_h) ar.rec(Text{vd::v_head_file, 50});
    ar.rec(vd::v_from_file_hc);
    if (vd::v_from_file_hc) {
        // With both switches on the head file of this record replaces the first one.
        ar.rec(Text{vd::v_head_file, 50});
        ar.rec(Text{vd::v_conc_file, 50});
        ar.rec(vd::vrhomax, vd::vcmax);
    }
    // One head array serves both switches and is sized when either is on. It has one entry per
    // unknown, not per node, so a second continuum is covered as well.
    if (vd::v_from_file_h || vd::v_from_file_hc)
        ensure(ar, vd::v_head_vals, vd::nunk, "Velocity field from head flow field array");
}

// The side file takes its direction from the archive, so this one function both reads and writes
// the area numbers. The array must already have its size. With nareas = 3, the values 0 to 3 lie
// in range and 4 does not.
void area_file(Archive& ar, const char* stem, rt::Array<int>& areas, int nareas) {
    modelarchive::SideFile file(ar.direction(), modelarchive::model_file_name(stem));
    file.ar().rec(areas);
    // The area numbers index the per-area volumes; 0 leaves an element outside every area.
    if (ar.reading()) modelarchive::check_values(areas, 0, nareas, "Water volume area number", file.name());
}

// The auto-save and restart settings are recorded whatever their switches say. Only the area
// counts depend on a switch, so the layout changes with gowatervolumeselectarea alone.
void water_volumes(Archive& ar) {
    ar.rec(vd::gostatplumeprops);
    ar.rec(vd::asv_on);
    ar.rec(vd::asv_interval);
    ar.rec(vd::restarton);
    ar.rec(vd::restartfreq);
    ar.rec(vd::gowatervolumezone);
    ar.rec(vd::gowatervolumeselectarea);
    if (vd::gowatervolumezone) {
        // The zone volumes are only given room here, as they are results and not input. The
        // porous-medium array is left out when impmat is set, and the overland one is made only
        // with overland flow.
        if (!vd::impmat) ensure(ar, vd::vwpmzone, vd::nzones_prop, "Water volume pm zone arrays");
        if (vd::overland_flow) ensure(ar, vd::vwolfzone, vd::nzones_oprop, "Water volume olf zone arrays");
    }
    if (vd::gowatervolumeselectarea) {
        ensure(ar, vd::iselectarea_pm, vd::ne, "Water volume select area arrays");
        ensure(ar, vd::iselectarea_olf, vd::nolfe, "Water volume select area arrays");
        ar.rec(vd::nareas_pm, vd::nareas_olf);
        // An area is named by the element area numbers of the area file, one per element.
        modelarchive::check_count(ar, vd::nareas_pm, 0, 0, "Porous-medium water volume area count");
        modelarchive::check_count(ar, vd::nareas_olf, 0, 0, "Overland water volume area count");
        // Reading adds an upper bound: there can be no more areas than elements. The max keeps the
        // overland range valid when nolfe is negative; nolfe = -1 gives the range 0 to 0.
        if (ar.reading()) {
            modelarchive::check_range(vd::nareas_pm, 0, vd::ne, "Porous-medium water volume area count",
                                      rt::file_name(ar.unit()));
            modelarchive::check_range(vd::nareas_olf, 0, std::max(vd::nolfe, 0),
                                      "Overland water volume area count", rt::file_name(ar.unit()));
        }
        // A count of zero has no side file, so none is opened. Both element arrays must be sized
        // before this point because area_file fills them in place.
        if (vd::nareas_pm > 0) area_file(ar, "o.pm.WV_ElemArea", vd::iselectarea_pm, vd::nareas_pm);
        if (vd::nareas_olf > 0) area_file(ar, "o.olf.WV_ElemArea", vd::iselectarea_olf, vd::nareas_olf);
        ensure(ar, vd::vwpmarea, vd::nareas_pm, "Water volume area arrays");
        ensure(ar, vd::vwolfarea, vd::nareas_olf, "Water volume area arrays");
    }
}

// None of these calls takes the archive, so the two branches must be kept in step by hand:
// overland balance areas, then tracked polygons, then water age. A change to one reader needs the
// same change in its writer.
void sub_readers(Archive& ar) {
    if (ar.reading()) {
        readmbalolfareas();
        polygontrackingmod::initpolygontracking();
        trackwateragemod::trackwaterageinit();
        // The flag is tested after trackwaterageinit has run, so the output set-up follows
        // whatever that call leaves in it.
        if (trackwateragemod::trackwaterage) trackwaterageoutputmod::trackwaterageoutputinit();
    } else {
        subwriters::mbalolfareas();
        subwriters::polygontracking();
        subwriters::waterage();
    }
}

void downward_flux_elements(Archive& ar) {
    ar.rec(vd::downward_flux_el);
    if (!vd::downward_flux_el) return;
    ar.rec(vd::n_downward_flux_els);
    // The count is checked before it sizes the two arrays, so a damaged number does not turn into
    // an allocation.
    modelarchive::check_count(ar, vd::n_downward_flux_els, 0, 4, "Downward flux element count");
    ensure(ar, vd::downward_flux_els, vd::n_downward_flux_els, "downward flux elements arrays");
    ensure(ar, vd::down_flux_el, vd::n_downward_flux_els, "downward flux elements arrays");
    // Each element number is a record of its own, not one record for the array. down_flux_el is
    // only sized here and takes no values from the file.
    for (int k = 1; k <= vd::n_downward_flux_els; ++k) ar.rec(vd::downward_flux_els(k));
}

// Gives each particle a history of one zeroed entry, which the start definitions then fill.
// tr.nparticles must hold the total over all definitions when this is called, since it sets the
// size of ptc.
void allocate_particles() {
    check_alloc(tp::ptc.allocate(tp::tr.nparticles), "Particle trace array");
    tp::tr.placed = false;
    for (auto& p : tp::ptc) {
        check_alloc(p.time.allocate(1), "Particle trace time and location arrays");
        p.time.fill(0.0);
        check_alloc(p.xyz.allocate(1, 3), "Particle trace time and location arrays");
        p.xyz.fill(0.0);
        check_alloc(p.element.allocate(1), "Particle trace element array");
        p.element.fill(0);
        check_alloc(p.face.allocate(1), "Particle trace face array");
        p.face.fill(0);
        check_alloc(p.status.allocate(1), "Particle trace status array");
        p.status.fill(0);
    }
}

// Reading takes two passes over the start definitions: the first collects them and adds up their
// particles, the second reads the start files into particles allocated between the two. Writing
// only puts out the definitions.
void particle_tracking(Archive& ar) {
    namespace pti = particletraceinitmod;
    ar.rec(vd::do_trace_particle);
    if (!vd::do_trace_particle) return;
    const bool rd = ar.reading();
    ar.rec(vd::backward_trace_particle);
    ar.rec(tp::tracelogging);
    ar.rec(tp::tr.maxtracecount);
    ar.rec(tp::tr.maxtracetime);
    ar.rec(tp::tr.mininterval);
    ar.rec(tp::tr.binary);
    ar.rec(tp::tr.singlefile);
    ar.rec(tp::tr.writetraces);
    ar.rec(tp::tr.noutputtimes);
    modelarchive::check_count(ar, tp::tr.noutputtimes, 0, 8, "Particle trace output time count");
    if (tp::tr.noutputtimes > 0) {
        ensure(ar, tp::tr.outputtimes, tp::tr.noutputtimes, "Particle trace output times array");
        ar.rec(tp::tr.outputtimes);
    }
    // A local carries the count because ninit has a different role on reading: it is set to zero
    // and handed to pushback_traceinit as the list is rebuilt. On writing the local starts with
    // the present ninit.
    int ndefs = tp::tr.ninit;
    ar.rec(ndefs);
    modelarchive::check_count(ar, ndefs, 0, modelarchive::min_record, "Particle start definition count");
    if (rd) {
        tp::tr.ninit = 0;
        tp::tr.init.deallocate();
        tp::tr.nparticles = 0;
        for (int k = 1; k <= ndefs; ++k) {
            pti::traceInitType d;
            ar.object(d);
            pti::pushback_traceinit(d, tp::tr.ninit, tp::tr.init, "trace particle initialization array");
            // The sum sizes the particle array: definitions of 10 and 5 particles make room for
            // 15.
            tp::tr.nparticles += d.count;
        }
        allocate_particles();
        // The total has done its work in allocate_particles, so the counter restarts at zero for
        // the second pass, which hands it to readparticlestarts with each definition.
        tp::tr.nparticles = 0;
        for (int k = 1; k <= tp::tr.ninit; ++k) {
            // Only the three known kinds have a start file to read; a definition of any other
            // kind holds no particles (the placing skips it with a warning).
            const int kind = tp::tr.init(k).kind;
            if (kind < pti::kind_xyz || kind > pti::kind_watertable) continue;
            pti::readparticlestarts(
                tp::tr.init(k), tp::tr.nparticles, [](int p, const pti::ParticleStart& s) {
                    // The array was sized from the counts in the definitions, while p comes from
                    // the start files. With room for 15 particles, a sixteenth stops the run here
                    // instead of being stored past the end.
                    if (p < 1 || p > tp::ptc.size())
                        input_error("Particle start files hold more particles than their definitions give.");
                    tp::particle& q = tp::ptc(p);
                    q.groupid = s.groupid;
                    // Index 1 is the only history entry allocated so far. Element, face and status
                    // keep the zeros from allocate_particles.
                    q.time(1) = s.time;
                    q.xyz(1, 1) = s.x;
                    q.xyz(1, 2) = s.y;
                    q.xyz(1, 3) = s.z;
                });
        }
    } else {
        for (int k = 1; k <= ndefs; ++k) ar.object(tp::tr.init(k));
    }
    ar.rec(tp::tr.nwrite);
    ar.rec(tp::tr.maxreflections);
}

void defined_flow_and_topography(Archive& ar) {
    ar.rec(vd::dodefinedtransientflow);
    ar.rec(Text{vd::dtfpath, 256});
    ar.rec(vd::gopredefinedflow);
    ar.rec(vd::tvnmaxtstep);
    modelarchive::check_count(ar, vd::tvnmaxtstep, 0, 8, "Time-varying maximum time step count");
    // The two arrays are paired by index, each on-time with its maximum step, so both have
    // tvnmaxtstep entries and are recorded one after the other. A count of zero leaves both
    // records out.
    if (vd::tvnmaxtstep > 0) {
        ensure(ar, vd::tvmaxtstepton, vd::tvnmaxtstep, "tvmaxtstepton");
        ensure(ar, vd::tvmaxtstep, vd::tvnmaxtstep, "tvmaxtstep");
        ar.rec(vd::tvmaxtstepton);
        ar.rec(vd::tvmaxtstep);
    }
    ar.rec(vd::gosnapshotmage);
    ar.rec(vd::ss_ddf);
    ar.rec(vd::gotvtopo);
}

}  // namespace

// The order of the calls is the layout of the file. Moving, adding or dropping one shifts every
// later record, and since the same calls serve reading and writing, both directions change
// together.
void section12(Archive& ar) {
    if (vd::tv_pm_npanel > 0) {
        ensure(ar, vd::iprop_prev, vd::ne, "iprop_prev array");
        if (ar.reading()) {
            // The zone numbers are copied before readzonedmprops runs, so iprop_prev holds them as
            // they stood before the zoned overrides are read.
            for (int e = 1; e <= vd::ne; ++e) vd::iprop_prev(e) = vd::iprop(e);
            readzonedmprops();
        } else {
            subwriters::zonedmprops();
        }
    }
    primary_variable_switching(ar);
    ar.rec(vd::lockedtds);
    ar.rec(vd::lockedtdsnomassbalance);
    velocity_from_files(ar);
    water_volumes(ar);
    sub_readers(ar);
    ar.rec(vd::gomassbalancebdlinks);
    ar.rec(vd::dobdlinktrans);
    ar.rec(flow_solution_interpreter_mod::use_flow_solution_interpreter);
    ar.rec(flow_solution_interpreter_mod::use_hmc);
    downward_flux_elements(ar);
    particle_tracking(ar);
    defined_flow_and_topography(ar);
}

}  // namespace tnw::generalmodelfile
