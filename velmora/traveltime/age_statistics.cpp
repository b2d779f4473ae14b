// Accumulation and evaluation of the travel-time statistics.
#include "velmora/traveltime/age_statistics.h"

#include <cmath>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

// Integrates the travel-time distributions over time with the trapezoidal rule, then reduces the
// integrals to statistics. The two accumulating functions must run once per step in time order,
// because the mtmp arrays carry the integrand from the end of one step to the start of the next.
// The pdf and cdf branches share the mpdf arrays but give them different meanings: mpdf3 is the
// peak density in one and the median time in the other. The eval functions overwrite the integrals
// in place, so they may run only once per index, after the last step.
void age_statistics_pdf(double t, double dt) {
    rt::write_line(rt::stdout_unit, " Calculating the travel time PDFs statistics");
    const std::int64_t n = vd::tt_pdf.size();
    if (vd::first_timestep || !vd::mpdf0.allocated()) {
        int status = 0;
        for (auto* a : {&vd::mpdf0, &vd::mpdf1, &vd::mpdf2, &vd::mpdf3, &vd::mpdf4})
            if (status == 0) status = a->allocate(n);
        check_alloc(status, "mpdf0,mpdf1,mpdf2,mpdf3,mpdf4");
        for (auto* a : {&vd::mtmp0, &vd::mtmp1, &vd::mtmp2})
            if (status == 0) status = a->allocate(n);
        check_alloc(status, "mtmp0,mtmp1,mtmp2");
        // Starts the peak far below the densities that pass the limit, so the first of these sets
        // both mpdf3 and its time mpdf4.
        vd::mpdf3.fill(-1e20);
    }
    const double h = 0.5 * dt;
    const int nthreads = vd::numthread > 0 ? vd::numthread : 1;
#pragma omp parallel for num_threads(nthreads) schedule(static)
    for (std::int64_t i = 1; i <= n; ++i) {
        const double f = vd::tt_pdf(i);
        // A density under the limit is zeroed in tt_pdf itself. The step adds nothing, and the
        // next trapezoid starts from zero.
        if (f < vd::tt_pdf_limit) {
            vd::tt_pdf(i) = 0.0;
            vd::mtmp0(i) = vd::mtmp1(i) = vd::mtmp2(i) = 0.0;
            continue;
        }
        const double ft = f * t, ft2 = f * t * t;
        // With dt = 2, a previous density of 0.1 and f = 0.3, h is 1 and the mass grows by 0.4.
        vd::mpdf0(i) += h * (vd::mtmp0(i) + f);
        vd::mpdf1(i) += h * (vd::mtmp1(i) + ft);
        vd::mpdf2(i) += h * (vd::mtmp2(i) + ft2);
        if (f > vd::mpdf3(i)) vd::mpdf3(i) = f, vd::mpdf4(i) = t;
        vd::mtmp0(i) = f, vd::mtmp1(i) = ft, vd::mtmp2(i) = ft2;
    }
}

void age_statistics_cdf(double t, double dt) {
    rt::write_line(rt::stdout_unit, " Calculating the travel time CDFs statistics");
    const int s = vd::age_isp;
    if (vd::first_timestep || !vd::mpdf1.allocated()) {
        int status = 0;
        for (auto* a : {&vd::mpdf1, &vd::mpdf2, &vd::mpdf3})
            if (status == 0) status = a->allocate(vd::nn);
        check_alloc(status, "mpdf1,mpdf2,mpdf3");
        for (auto* a : {&vd::mtmp1, &vd::mtmp2})
            if (status == 0) status = a->allocate(vd::nn);
        check_alloc(status, "mtmp1,mtmp2");
        // The integrand starts at 1 - F of the initial age, at the start of the first step.
        const bool initial = vd::cold.allocated() && vd::cold.size() >= age_pos(s, vd::nn);
        for (int i = 1; i <= vd::nn; ++i) {
            const double s0 = 1.0 - (initial ? vd::cold(age_pos(s, i)) : 0.0);
            vd::mtmp1(i) = s0;
            vd::mtmp2(i) = (t - dt) * s0;
        }
    }
    const double h = 0.5 * dt;
    for (int i = 1; i <= vd::nn; ++i) {
        const double F = vd::cnew(age_pos(s, i));
        const double sv = 1.0 - F;
        vd::mpdf1(i) += h * (vd::mtmp1(i) + sv);
        vd::mtmp1(i) = sv;
        vd::mpdf2(i) += h * (vd::mtmp2(i) + t * sv);
        vd::mtmp2(i) = t * sv;
        // Zero marks a median not yet found, so only the first step with F at or above 0.5 sets
        // it. At t = 10 and dt = 2, F = 0.6 gives the step's midpoint 9, while exactly 0.5 gives
        // 10.
        if (F >= 0.5 && vd::mpdf3(i) == 0.0) vd::mpdf3(i) = F > 0.5 ? t - h : t;
    }
}

void age_statistics_eval_pdf(int i) {
    double m0 = vd::mpdf0(i);
    // Too little mass is marked by -1. Dividing by it makes non-negative moments non-positive, so
    // mean and deviation both end as 0.
    if (m0 <= vd::tt_pdf_limit) {
        vd::mpdf0(i) = -1.0;
        m0 = -1.0;
    }
    double mean = vd::mpdf1(i) / m0;
    if (mean <= 0.0) mean = 0.0;  // also turns -0 into 0
    const double var = vd::mpdf2(i) / m0 - mean * mean;
    vd::mpdf1(i) = mean;
    vd::mpdf2(i) = var > 0.0 ? std::sqrt(var) : 0.0;
}

void age_statistics_eval_cdf(int i) {
    double mean = vd::mpdf1(i);
    if (mean < 0.0) mean = 0.0;
    // The second moment equals twice the integral of t (1 - F), hence the factor 2. If all mass
    // arrives at time T, the integrals are T and T*T/2, and the variance is 0.
    const double var = 2.0 * vd::mpdf2(i) - mean * mean;
    vd::mpdf1(i) = mean;
    vd::mpdf2(i) = var > 0.0 ? std::sqrt(var) : 0.0;
}

}  // namespace tnw
