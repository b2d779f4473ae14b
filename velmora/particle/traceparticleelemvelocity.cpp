// Tracing pass, path points and the trimming of finished paths.
#include "velmora/particle/traceparticleelemvelocity.h"

#include <omp.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {

namespace tp = trace_particle;
using particletrackerhelpers::Vec3;

namespace {

// Needs the bit set to be allocated with a column for this thread. As each thread writes its own
// column only, no locking is needed.
bitarraymod::BitWords mycolumn() {
    const int c = blackholecolumn();
    return bitarraymod::BitWords(tp::blackhole.column(c), tp::blackhole.size(1));
}

// Walls element e for the rest of the calling thread's particle.
void markblackhole(int e) {
    bitarraymod::bitarrayset2(mycolumn(), e);
    // The flag array counts from 0 while the columns count from 1.
    tp::blackholeset[blackholecolumn() - 1] = true;
}

// Empties the calling thread's column for its next particle.
void clearblackholes() {
    const int c = blackholecolumn();
    if (!tp::blackhole.allocated() || c > tp::blackhole.size(2)) return;
    bool& set = tp::blackholeset[c - 1];
    if (!set) return;
    bitarraymod::bitarrayreset(mycolumn());
    set = false;
}

}  // namespace

// Takes one particle as far as the step allows. Each turn of the loop checks the reasons to stop,
// traces through one element and stores the outcome, until the status is no longer moving or the
// time is used up.
void traceparticleelemvelocity_parallel_loop(int i, int& finished) {
    tp::particle& p = tp::ptc(i);
    const int s = p.status(p.npoints);
    if (s == tp::status_unreleased) {
        // A particle still waiting is not added to finished, so allexited stays false while one
        // remains.
        if (!(vr_data::cur_time >= p.time(1))) return;
        p.status(1) = tp::status_moving;
    } else if (s != tp::status_moving) {
        // Later passes come here again, but the arrays then fit the path and the trim returns at
        // once. The count is shared between the threads, hence the atomic update.
        shrinktracepath(p);
#pragma omp atomic
        ++finished;
        return;
    }
    // Marks left by the thread's previous particle would otherwise act as walls for this one.
    clearblackholes();
    // A steady flow field is traced in one go up to the trace time limit, a transient one only for
    // the length of the step.
    double t = vr_data::steady_state ? tp::tr.maxtracetime : vr_data::delta;
    TRACE_LOG("\nParticle ID: " + stringhelpersmod::tostring_i4(i));
    TRACE_LOG("Tracking time: " + stringhelpersmod::tostring_r8(t));
    TraceResult r;
    for (;;) {
        // Read anew each turn, because updatepointlocation can add a point, overwrite the last one
        // or step back.
        const int np = p.npoints;
        if (p.status(np) != tp::status_moving) {
            TRACE_LOG("Exit: " + tp::statustostring(p.status(np)));
            return;
        }
        if (p.time(np) >= tp::tr.maxtracetime) {
            TRACE_LOG("Exit: Max trace time reached");
            p.traveltime = tp::tr.maxtracetime;
            p.status(np) = tp::status_maxtracetime;
            return;
        }
        // Checked before tracing, so a path at its limit never asks for an entry beyond
        // maxtracecount.
        if (np >= tp::tr.maxtracecount) {
            TRACE_LOG("Exit: Max trace count reached");
            p.traveltime = p.time(np);
            p.status(np) = tp::status_maxtracecount;
            return;
        }
        // The status stays moving, so the next pass carries on from here. The tolerance absorbs
        // what rounding leaves after the subtractions from t. Coming after the two limits, it lets
        // a particle that has reached one get its final status in this pass.
        if (t < 1e-10) {
            TRACE_LOG("Exit: Tracking time near zero");
            return;
        }
        traceinelement(p, t, r);
        updatepointlocation(p, t, r);
    }
}

void traceparticleelemvelocity() {
    int finished = 0;
    const int n = tp::tr.nparticles;
    if (tp::tracelogging) {
        // One thread keeps each particle's log lines together and in order of particle number.
        for (int i = 1; i <= n; ++i) traceparticleelemvelocity_parallel_loop(i, finished);
    } else {
        // Particles are taken in the order of the elements they stand in, so that neighbouring
        // particles, which cross much the same elements, are traced close together in time and
        // find the elements' data still in cache. Each particle's path does not depend on it.
        static std::vector<int> order;
        order.resize(static_cast<std::size_t>(std::max(n, 0)));
        std::iota(order.begin(), order.end(), 1);
        auto at = [](int i) {
            const tp::particle& p = tp::ptc(i);
            return p.npoints > 0 ? p.element(p.npoints) : 0;
        };
        // Ties are settled by particle number because std::sort does not keep the order of equal
        // entries.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int ea = at(a), eb = at(b);
            return ea != eb ? ea < eb : a < b;
        });
#pragma omp parallel for num_threads(tp::trace_threads) schedule(dynamic, 1)
        for (int k = 0; k < n; ++k) traceparticleelemvelocity_parallel_loop(order[k], finished);
    }
    tp::allexited = finished == n;
    if (tp::allexited) TRACE_LOG("All particle traces have completed.");
}

// t is the tracking time left and is reduced by what the trace used. The times in r count from the
// particle's last point, so t0 is added to store them.
void updatepointlocation(tp::particle& p, double& t, const TraceResult& r) {
    const int e = p.element(p.npoints);
    const int f = p.face(p.npoints);
    TRACE_LOG("--- Update point location ---");
    TRACE_LOG("Current element: " + stringhelpersmod::tostring_i4(e));
    switch (r.code) {
        case trace_moved:
        case trace_exited: {
            TRACE_LOG("Start point: " + tp::pointtostring(r.startpoint));
            TRACE_LOG("End point: " + tp::pointtostring(r.resultpoint));
            TRACE_LOG("Travel time: " + stringhelpersmod::tostring_r8(r.timeend));
            TRACE_LOG("Tracking time: " + stringhelpersmod::tostring_r8(t));
            const double t0 = p.time(p.npoints);
            if (r.timeend > t) {
                // The tracking time runs out on the way: the particle stops inside the element.
                TRACE_LOG("Travel time > tracking time");
                // The divisor is positive, as timestart is at most t and timeend lies above it.
                // With 4 left and a segment from 2 to 5, the particle gets (4 - 2) / (5 - 2), two
                // thirds of the way.
                const double fr = (t - r.timestart) / (r.timeend - r.timestart);
                Vec3 x;
                for (int k = 0; k < 3; ++k)
                    x[k] = r.startpoint[k] + fr * (r.resultpoint[k] - r.startpoint[k]);
                // Face 0 marks a point inside the element, so the next trace searches every face.
                updatetracepath(p, t0 + t, x, e, 0, tp::status_moving);
                t = 0.0;
                return;
            }
            TRACE_LOG("Travel time <= tracking time");
            const double tn = t0 + r.timeend;
            if (r.code == trace_moved) {
                TRACE_LOG("Moving to new element: " + stringhelpersmod::tostring_i4(r.elementout));
                updatetracepath(p, tn, r.resultpoint, r.elementout, r.faceout, tp::status_moving);
            } else {
                TRACE_LOG("Exiting from element");
                // The exit point keeps the element and face of the point before it, not the face
                // it leaves through.
                updatetracepath(p, tn, r.resultpoint, e, f, tp::status_normalexit);
                p.traveltime = tn;
            }
            t -= r.timeend;
            return;
        }
        case trace_stuck:
            // The element becomes a wall and the particle goes back to its previous point to find
            // another way. From point 5 it returns to 4, and appendnext makes the next point
            // overwrite entry 5. At the first point there is nothing to go back to, so the trace
            // ends.
            markblackhole(e);
            if (p.npoints == 1) {
                TRACE_LOG("Abnormal exit");
                p.status(1) = tp::status_abnormalexit;
            } else {
                TRACE_LOG("Decrement trace count");
                --p.npoints;
                p.appendnext = true;
            }
            return;
        case trace_badintersection:
            p.status(p.npoints) = tp::status_badintersection;
            p.traveltime = p.time(p.npoints);
            return;
        default:
            return;
    }
}

void updatetracepath(tp::particle& p, double t, const Vec3& x, int element, int face, int status) {
    if (p.appendnext) {
        ++p.npoints;
        p.appendnext = false;
    }
    const int lim = tp::tr.maxtracecount;
    // Set again before each call because the push functions change n; npoints - 1 makes all five
    // arrays store at entry npoints.
    int n = p.npoints - 1;
    tp::pushback_r8(t, lim, n, p.time);
    n = p.npoints - 1;
    tp::pushback_3dpointr8(x, lim, n, p.xyz);
    n = p.npoints - 1;
    tp::pushback_i4(element, lim, n, p.element);
    n = p.npoints - 1;
    tp::pushback_i4(face, lim, n, p.face);
    n = p.npoints - 1;
    tp::pushback_i4(status, lim, n, p.status);
    // Until a point is more than mininterval after its predecessor, the next one replaces it. With
    // an interval of 1 and a point at 10, one at 10.4 is overwritten by one at 11.2, which is then
    // kept. The test on npoints avoids reading entry 0.
    if (p.npoints >= 2 && t - p.time(p.npoints - 1) > tp::tr.mininterval) p.appendnext = true;
}

void shrinktracepath(tp::particle& p) {
    const int cap = static_cast<int>(p.time.size());
    if (p.npoints >= cap) return;
    // A point takes 44 bytes: 8 for the time, 24 for the coordinates and 4 each for element, face
    // and status.
    TRACE_LOG("Free excess memory: " + stringhelpersmod::tostring_i4((cap - p.npoints) * 44) +
              " bytes freed");
    constexpr std::string_view label = "Particle tracing: shrink trace path";
    const int n = p.npoints;
    arrayhelpersmod::resize(n, p.time, std::nullopt, label);
    arrayhelpersmod::resize(n, 3, p.xyz, std::nullopt, label);
    arrayhelpersmod::resize(n, p.element, std::nullopt, label);
    arrayhelpersmod::resize(n, p.face, std::nullopt, label);
    arrayhelpersmod::resize(n, p.status, std::nullopt, label);
}

}  // namespace tnw
