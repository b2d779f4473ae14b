// A box without conductivity in one direction: a 20 m cube of 4^3 bricks of one van Genuchten soil
// (K = 1, alpha 2 1/m, n 2, residual saturation 0.1), at rest with the water table at 13 m, heads
// of 11 m and 15 m held on two opposite faces across which the other components carry flow, ten
// steps of 10 s with the step control on: the box of the anisotropic flow-run bench at its
// smallest. It must take its steps as the isotropic box with the same held faces does: no Newton
// failure, no cut, no more steps. Without the vertical conductivity a finite-element brick couples
// the nodes of its two sheets positively, without kxx the nodes of a sheet; upstream weighting of
// such a coupling by the wetter node drained the dry top nodes ever further, and the run halved
// its step until it stopped.
//
// Run alone: ctest -R ZeroConductivity (from the build folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr int kCells = 4;

enum class Form { finite_element, control_volume };

struct Variant {
    const char* what;
    Form form;
    int zero;     // the component set to 0: 0 none, 1 kxx, 3 kzz
    bool y_held;  // heads held on the faces y = 0 and y = 20 m, else x = 0 and x = 20 m
};

t::CaseModel box(const Variant& v) {
    t::CaseModel m = t::flow_speed_box(kCells, v.zero, v.y_held);
    // A failing run stops soon at this smallest step instead of halving the step to 1e-6.
    vd::deltamin = 1.0e-2;
    vd::finite_diff = v.form == Form::control_volume;
    return m;
}

struct Outcome {
    bool normal = false, divergence = false;
    std::size_t steps = 0;
};

Outcome run(const Variant& v) {
    t::TempDir dir;
    t::write_case([&v] { return box(v); });
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    Outcome o;
    o.normal = r.exited && r.status == 0 && r.out.find("---- NORMAL EXIT ----") != std::string::npos;
    o.divergence = r.out.find("DIVERGENCE") != std::string::npos;
    if (o.normal) o.steps = t::read_series("ao.water_balance.dat").rows.size();
    return o;
}

TEST(ZeroConductivity, BoxWithAZeroComponentRunsLikeTheIsotropicBox) {
    for (const Variant& v : {Variant{"finite-element bricks, kzz = 0", Form::finite_element, 3, false},
                             Variant{"finite-element bricks, kxx = 0", Form::finite_element, 1, true},
                             Variant{"control-volume bricks, kzz = 0", Form::control_volume, 3, false}}) {
        const Outcome iso = run({"isotropic", v.form, 0, v.y_held});
        ASSERT_TRUE(iso.normal) << v.what << ": the isotropic run";
        ASSERT_FALSE(iso.divergence) << v.what << ": the isotropic run";
        const Outcome zero = run(v);
        ASSERT_TRUE(zero.normal) << v.what << ": the run did not end normally";
        EXPECT_FALSE(zero.divergence) << v.what << ": a Newton iteration failed and the step was cut";
        EXPECT_LE(zero.steps, iso.steps) << v.what;
    }
}

}  // namespace
}  // namespace tnw
