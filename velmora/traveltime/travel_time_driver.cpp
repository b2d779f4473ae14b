// The travel-time and life-expectancy analysis as the time loop drives it: the operations of an
// accepted step and of the end of the run in their order, and the production-element store.
#include "velmora/traveltime/travel_time_driver.h"

#include <algorithm>
#include <string>

#include "rt/records.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/traveltime/age_files.h"
#include "velmora/traveltime/age_statistics.h"
#include "velmora/traveltime/production.h"
#include "velmora/traveltime/travel_time_pdf_eval.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

namespace {

// Room for at least step stored steps in the production store, keeping what it holds.
void grow_store(int step) {
    // The same flag selects the array here and in pdf_prod_store, which returns before this call
    // when neither distribution is active.
    if (vd::travel_time_pdf) {
        const std::int64_t cap = vd::pdf_sto.size(2);
        if (step <= cap) return;
        rt::Array2<double> bigger;
        // Doubling keeps copies rare as steps accumulate, while a larger step is still honoured: a
        // capacity of 100 grows to 200 for step 101, and a capacity of 10 grows to 50 for step 50.
        check_alloc(bigger.allocate(vd::nprodel, std::max<std::int64_t>(2 * cap, step)), "pdf_sto");
        for (std::int64_t j = 1; j <= cap; ++j)
            for (int i = 1; i <= vd::nprodel; ++i) bigger(i, j) = vd::pdf_sto(i, j);
        // The old array is replaced only after its columns have been copied.
        vd::pdf_sto = std::move(bigger);
    } else {
        const std::int64_t cap = vd::pdf_sto3.size(2);
        if (step <= cap) return;
        // The number of node layers is carried over; only the step dimension grows.
        const std::int64_t layers = vd::pdf_sto3.size(3);
        rt::Array3<double> bigger;
        check_alloc(bigger.allocate(vd::nprodel, std::max<std::int64_t>(2 * cap, step), layers), "pdf_sto");
        for (std::int64_t k = 1; k <= layers; ++k)
            for (std::int64_t j = 1; j <= cap; ++j)
                for (int i = 1; i <= vd::nprodel; ++i) bigger(i, j, k) = vd::pdf_sto3(i, j, k);
        vd::pdf_sto3 = std::move(bigger);
    }
}

}  // namespace

void travel_time_check_settings() {
    if (vd::gauss_quad_prec != 1 && vd::gauss_quad_prec != 2)
        input_error("Travel time: gauss_quad_prec must be 1 or 2, found " +
                    std::to_string(vd::gauss_quad_prec) + ".");
    if (vd::age_isp < 1 || vd::age_isp > vd::nspeciesmob)
        input_error("Travel time: age species age_isp " + std::to_string(vd::age_isp) +
                    " is not a mobile species (1.." + std::to_string(vd::nspeciesmob) + ").");
    // The remaining checks concern the production list, which is not used without production
    // elements.
    if (!vd::prod_elmts) return;
    for (int i = 1; i <= vd::nprodel; ++i) {
        const int e = vd::elemts_func(i, 1), zone = vd::elemts_func(i, 2);
        // Element 0 fails both tests and is rejected. A negative number passes with any magnitude
        // while fractures are off, because such entries are skipped when storing and integrating.
        const bool pm_ok = e > 0 && e <= npm();
        const bool frac_ok = e < 0 && (!vd::fractures || -e <= vd::nfe);
        if (!pm_ok && !frac_ok)
            input_error("Travel time: production element " + std::to_string(i) + " names element " +
                        std::to_string(e) + ", outside its block.");
        // The zone selects a row of time_source during interpolation, so its range matters only
        // when convolving.
        if (vd::convolute && (zone < 1 || zone > vd::max_source_functions))
            input_error("Travel time: production element " + std::to_string(i) + " has zone " +
                        std::to_string(zone) + " without a source function.");
    }
}

// step is the column written, and later code reads columns 1 to ntime, so calls have to number the
// stored steps consecutively from 1.
void pdf_prod_store(int step) {
    // Written ahead of the early return, so there is one time record per call for the end of the
    // run to read back.
    rt::RecordWriter(vd::iunit_prodel).put(vd::sim_time).end();
    const bool pdf = vd::travel_time_pdf, cdf = !pdf && vd::travel_time_cdf;
    if (!pdf && !cdf) return;
    grow_store(step);
    const int s = vd::age_isp;
    for (int i = 1; i <= vd::nprodel; ++i) {
        const int e = vd::elemts_func(i, 1);
        int nodes[8] = {}, n = 0, entry = 0;
        if (e >= 0) {
            n = pm_nodes();
            for (int k = 1; k <= n; ++k) nodes[k - 1] = pm_node(k, e);
            entry = e;
        } else if (vd::fractures) {
            const int f = -e;
            n = frac_nodes(f);
            for (int k = 1; k <= n; ++k) nodes[k - 1] = vd::inf(k, f);
            // Fracture entries follow the porous-medium ones in tt_pdf: with npm() = 100, element
            // -3 is entry 103.
            entry = npm() + f;
        } else {
            continue;
        }
        if (pdf) {
            // For convolution the element value is the plain mean of cnew over its nodes;
            // otherwise the value in tt_pdf is taken.
            if (vd::convolute) {
                double sum = 0.0;
                for (int k = 0; k < n; ++k) sum += vd::cnew(age_pos(s, nodes[k]));
                vd::pdf_sto(i, step) = sum / n;
            } else {
                vd::pdf_sto(i, step) = vd::tt_pdf(entry);
            }
        } else {
            // Nodal values are kept apart, one layer per node, because the integration weights
            // them with the element's mass matrix.
            for (int k = 1; k <= n; ++k) vd::pdf_sto3(i, step, k) = vd::cnew(age_pos(s, nodes[k - 1]));
        }
    }
}

void travel_time_driver(int mode, int nstep) {
    const double t = vd::sim_time, dt = vd::delta;
    if (mode == 1) {
        // ntime is still 0 on the first accepted step, so the settings are checked once, before
        // anything is stored.
        if (vd::ntime == 0) travel_time_check_settings();
        ++vd::ntime;
        if (vd::travel_time_pdf) {
            if (!vd::impmat) travel_time_pdf_eval(code_pm, vd::age_isp, t);
            if (vd::nfe > 0) travel_time_pdf_eval(code_frac, vd::age_isp, t);
            if (vd::overland_flow) travel_time_pdf_eval(code_olf, vd::age_isp, t);
            if (vd::channelsexist) travel_time_pdf_eval(code_chan, vd::age_isp, t);
            inout_pdfs(vd::age_isp, t);
            if (vd::calc_age_statistics) age_statistics_pdf(t, dt);
        } else if (vd::travel_time_cdf) {
            if (vd::calc_age_statistics) age_statistics_cdf(t, dt);
            if (vd::pdf_from_cdf) cdf_to_pdf(t, 1);
            inout_pdfs(vd::age_isp, t);
        }
        // Comes after the evaluations above, since storing reads tt_pdf in the PDF case without
        // convolution.
        if (vd::prod_elmts) pdf_prod_store(nstep);
    } else if (mode == 2) {
        if (vd::travel_time_pdf) {
            if (vd::calc_age_statistics) age_statistics_write_pdf();
        } else if (vd::travel_time_cdf) {
            if (vd::calc_age_statistics) age_statistics_write_cdf();
            if (vd::pdf_from_cdf) cdf_to_pdf(t, 2);
        }
        if (vd::prod_elmts) {
            // Replaces the times that cdf_to_pdf may have left with those recorded by
            // pdf_prod_store, one per counted step.
            vd::simulation_times.deallocate();
            check_alloc(vd::simulation_times.allocate(vd::ntime), "simulation_times");
            rt::rewind(vd::iunit_prodel);
            for (int l = 1; l <= vd::ntime; ++l)
                rt::RecordReader(vd::iunit_prodel).get(vd::simulation_times(l));
            rt::close(vd::iunit_prodel, false);
            // The quadratic interpolation needs three points from all but the last stored step,
            // and three points of every source function.
            const bool short_source = vd::convolute && vd::time_source.size(3) - 1 < 3;
            // With ntime = 4 the interpolation has exactly its three points. The step limit also
            // applies without convolution, and a failed test leaves just a warning and skips the
            // integration.
            if (vd::ntime < 4 || short_source) {
                warningmsg(
                    vd::ntime < 4
                        ? "Travel time: fewer than four stored steps; no production zone is integrated."
                        : "Travel time: source functions of fewer than three points; no production zone is "
                          "integrated.");
            } else {
                // Runs once, before the zone loop, because the zones share the series it prepares
                // and it may change the store in place.
                pdf_prod_interp();
                int zones = 0;
                // Zones run from 1 to the highest number in the list; a number in between without
                // elements still gets its block, with zero sums.
                for (int i = 1; i <= vd::nprodel; ++i) zones = std::max(zones, vd::elemts_func(i, 2));
                for (int z = 1; z <= zones; ++z) production_integrate(z, vd::inout_discharge);
            }
        }
    }
    // Reached for both modes, after the step or the end-of-run work is complete.
    write_obs_pdf_files();
}

}  // namespace tnw
