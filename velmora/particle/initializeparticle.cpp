// Start elements and start points of the particles.
#include "velmora/particle/initializeparticle.h"

#include <cmath>
#include <string>

#include "rt/text.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/particle/particletraceinitmod.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/particletrackerhelpers.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {

namespace tp = trace_particle;
namespace es = elementsearchmod;
namespace vd = vr_data;

namespace {

// Points outside the mesh go to the nearest element while particles are placed; the search
// switches are given back afterwards.
class NearestSearch {
  public:
    // The members are initialised before the body runs, so they hold the caller's switches and not
    // the value set here. An instance must live until the last search of the placing method has
    // returned.
    NearestSearch() : usenearest_(es::usenearest), verbosewarn_(es::verbosewarn) { es::usenearest = true; }
    ~NearestSearch() {
        es::usenearest = usenearest_;
        es::verbosewarn = verbosewarn_;
    }

  private:
    bool usenearest_;
    bool verbosewarn_;
};

// Number of the last particle of definition i when its first is p: p = 5 with a count of 3 gives
// 7. A count of 0 gives p - 1, so the placing loops do not run at all.
int last(int i, int p) {
    return p + tp::tr.init(i).count - 1;
}

}  // namespace

void initializeparticlepositionxyz(int i, int& p) {
    // Raised before the loop so that a start point off the mesh still receives an element;
    // adjustparticleposition later pulls such a point inside.
    NearestSearch ns;
    // The limit is worked out again from p on each pass, so p may only be advanced after the loop.
    // The second condition keeps ptc within nparticles when the counts add up to more.
    for (int k = p; k <= last(i, p) && k <= tp::tr.nparticles; ++k) {
        auto& q = tp::ptc(k);
        q.element(1) = es::findelement3d(q.xyz(1, 1), q.xyz(1, 2), q.xyz(1, 3));
    }
    // Advances by the full count even when nparticles ended the loop early, so that later
    // definitions keep their own numbers.
    p += tp::tr.init(i).count;
}

void initializeparticlepositionlayer(int i, int& p) {
    NearestSearch ns;
    for (int k = p; k <= last(i, p) && k <= tp::tr.nparticles; ++k) {
        auto& q = tp::ptc(k);
        const double x = q.xyz(1, 1), y = q.xyz(1, 2);
        // Until this method has run, the third coordinate holds a layer number, and the fraction
        // is dropped: 3.9 gives layer 3. It must be read before the elevation overwrites it below,
        // so the method can run only once per particle.
        const int layer = static_cast<int>(std::trunc(q.xyz(1, 3)));
        const int e = es::findelementbylayer(x, y, layer);
        q.element(1) = e;
        const double bottom = es::interpelementbottomindex(e, x, y, vd::z);
        const double top = es::interpelementtopindex(e, x, y, vd::z);
        // Halfway up the element at this x and y: a bottom of 10 and a top of 14 give 12.
        q.xyz(1, 3) = 0.5 * (bottom + top);
    }
    p += tp::tr.init(i).count;
}

void initializeparticlepositiongwt(int i, int& p) {
    NearestSearch ns;
    // The range is fixed before p moves on, because last works from the current p.
    const int first = p, lastp = std::min(last(i, p), tp::tr.nparticles);
    p += tp::tr.init(i).count;
    if (vd::saturated) {
        for (int k = first; k <= lastp; ++k) {
            auto& q = tp::ptc(k);
            // Each column has nz nodes and so nz - 1 element layers; this asks for the
            // highest-numbered one and starts the particle at its top, with no water table needed.
            const int e = es::findelementbylayer(q.xyz(1, 1), q.xyz(1, 2), vd::nz - 1);
            q.element(1) = e;
            q.xyz(1, 3) = es::interpelementtopindex(e, q.xyz(1, 1), q.xyz(1, 2), vd::z);
        }
        return;
    }
    const int ncol = vd::nn / vd::nz;
    rt::Array<double> wt;
    check_alloc(wt.allocate(ncol), "elevation to groundwater work array");
    // One elevation per node column is worked out once from the heads in hold, so that each
    // particle only interpolates in wt. The depth that comes back with it is not used.
    for (int c = 1; c <= ncol; ++c) {
        double depth = 0.0, elev = 0.0;
        utilsmod::depth2gwtnodebottomup(c, vd::nn, vd::nz, true, vd::z, vd::hold, depth, elev);
        wt(c) = elev;
    }
    for (int k = first; k <= lastp; ++k) {
        auto& q = tp::ptc(k);
        const double x = q.xyz(1, 1), y = q.xyz(1, 2);
        // The 2D element serves twice: it gives the water table at x, y, and it is handed to the
        // 3D search, which then looks for z.
        const int e2 = es::findelement2d(x, y);
        const double z = es::interpelement2dindex(e2, x, y, wt);
        q.xyz(1, 3) = z;
        q.element(1) = es::findelement3d(x, y, z, e2);
    }
}

void adjustparticleposition() {
    namespace ph = particletrackerhelpers;
    for (int k = 1; k <= tp::tr.nparticles; ++k) {
        auto& q = tp::ptc(k);
        const int e = q.element(1);
        ph::Vec3 pt = {q.xyz(1, 1), q.xyz(1, 2), q.xyz(1, 3)};
        ph::Vec3 c;
        ph::elementcentroid(c, e);
        if (!es::pointinelement3d(e, pt[0], pt[1], pt[2])) {
            pt = c;
        } else if (ph::facefrompoint(e, pt) != 0) {
            // Moves the point a ten-thousandth of the way to the centroid: 10 with a centroid at
            // 20 becomes 10.001. The shift scales with the element, so it stays inside small ones
            // too.
            for (int j = 0; j < 3; ++j) pt[j] += 0.0001 * (c[j] - pt[j]);
        }
        for (int j = 0; j < 3; ++j) q.xyz(1, j + 1) = pt[j];
    }
}

void initializeparticlestatus() {
    for (int k = 1; k <= tp::tr.nparticles; ++k) {
        auto& q = tp::ptc(k);
        q.npoints = 1;
        q.status(1) = tp::status_unreleased;
    }
}

void initializeparticle() {
    namespace pti = particletraceinitmod;
    // p runs on through all definitions: counts of 3 and 2 start at particles 1 and 4 and leave p
    // at 6. The order of the definitions therefore decides which particles each one places.
    int p = 1;
    for (int i = 1; i <= tp::tr.ninit; ++i) {
        switch (tp::tr.init(i).kind) {
            case pti::kind_xyz:
                initializeparticlepositionxyz(i, p);
                break;
            case pti::kind_layer:
                initializeparticlepositionlayer(i, p);
                break;
            case pti::kind_watertable:
                initializeparticlepositiongwt(i, p);
                break;
            default:
                // The reader read no start file for it: it holds no particles.
                warningmsg(
                    "Particle start definition " + std::to_string(i) + " (" +
                    rt::rtrim(tp::tr.init(i).filename.value_or("")) + ") has kind " +
                    std::to_string(tp::tr.init(i).kind) +
                    ", none of 1 (x, y, z), 2 (x, y, layer) or 3 (x, y at the water table): it is skipped "
                    "and releases no particles.");
                break;
        }
    }
    // Needs the element of every particle, so it follows the last definition.
    adjustparticleposition();
    initializeparticlestatus();
}

}  // namespace tnw
