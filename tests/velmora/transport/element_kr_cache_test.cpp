// The nodal relative permeabilities the saturation pass keeps for the 3-D transport element: the
// unsaturated control-volume element builds the same systems from them as from the heads.
#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"
#include "trans_element_fixture.h"
#include "velmora/balance/saturations.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

struct Systems {
    std::vector<ts::TransCall> calls;
};

Systems run_all() {
    Systems s;
    for (int iel = 1; iel <= ts::trans_element_count(); ++iel) s.calls.push_back(ts::run_trans(1, iel));
    return s;
}

// Bitwise equal matrices, right-hand sides and limiter terms of every element.
bool same(const Systems& x, const Systems& y) {
    for (std::size_t k = 0; k < x.calls.size(); ++k) {
        const ts::TransCall &p = x.calls[k], &q = y.calls[k];
        for (int i = 0; i < 64; ++i)
            if (p.a.v[i] != q.a.v[i]) return false;
        for (int i = 1; i <= 8; ++i)
            if (p.b(i) != q.b(i) || p.g(i) != q.g(i)) return false;
    }
    return true;
}

enum Shape { kBlock, kPrism, kBlockSplit, kPrismSplit };

void mesh(Shape s) {
    const Grid g{2, 1, 2, 1.0, 0.7, 0.5};
    if (s == kBlock || s == kBlockSplit)
        ts::block_grid(g);
    else
        ts::prism_grid(g);
    if (s == kBlockSplit || s == kPrismSplit) {
        vd::tetra = true;
        tnw::tetrae();
    }
}

TEST(ElementKrCache, ControlVolumesGiveTheSystemsOfTheHeadsAndFollowNewHeads) {
    const tnw::testing::TempDir dir;  // the split writes its mesh file
    const char* names[4] = {"block", "prism", "block split", "prism split"};
    for (Shape s : {kBlock, kPrism, kBlockSplit, kPrismSplit})
        for (int type : {1, 3})
            for (bool upstream : {false, true}) {
                const std::string what = std::string(names[s]) + " type " + std::to_string(type) +
                                         (upstream ? " upstream" : " central");
                mesh(s);
                ts::element_model();
                ts::transport_model();
                ts::sized<std::uint8_t>(vd::inactive, vd::ne, 0);
                vd::mprops_unsat_type(1) = type;
                vd::saturated = false;
                vd::cvolume = true;
                vd::upstream = upstream;
                vd::upwfactor = 0.3;
                for (int k = 1; k <= vd::nn; ++k) {
                    vd::hnew(k) = -0.02 - 0.37 * k + (k % 3 == 0 ? 0.5 : 0.0);
                    vd::cnew(k) = vd::cold(k) = 1.0 + 0.1 * k;
                }
                // The saturation pass also sets the element saturations the element reads: the
                // reference runs after it, with the kept values set aside.
                tnw::compute_sat();
                ASSERT_TRUE(tnw::krw_elem_nod_current) << what;
                ASSERT_TRUE(tnw::krw_elem_nod_heads_current()) << what;
                tnw::krw_elem_nod_current = false;
                const Systems heads = run_all();
                tnw::krw_elem_nod_current = true;
                EXPECT_TRUE(same(run_all(), heads)) << what;
                // The element reads the kept values while they are current...
                const auto kept = tnw::krw_elem_nod;
                tnw::krw_elem_nod.fill(0.5);
                EXPECT_FALSE(same(run_all(), heads)) << what;
                tnw::krw_elem_nod = kept;
                // ...and forms them from the heads once the heads move.
                vd::hnew(2) -= 0.25;
                EXPECT_FALSE(tnw::krw_elem_nod_heads_current()) << what;
                EXPECT_FALSE(tnw::krw_elem_nod_current) << what;
                const Systems moved = run_all();
                tnw::krw_elem_nod_current = true;
                EXPECT_FALSE(same(run_all(), moved)) << what;
                tnw::krw_elem_nod_current = false;
            }
    vd::cvolume = vd::upstream = vd::tetra = false;
    vd::saturated = true;
    tnw::krw_elem_nod_current = false;
}

}  // namespace
