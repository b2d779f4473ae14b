// The density loop's concentration test in relative form: concentrations so small that their
// absolute changes pass the tolerance at once while each iteration still changes them by a large
// share.
#include <gtest/gtest.h>

#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/control/density_coupling.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

int transports = 0;
void flow_step() {
    vd::hnew(1) = vd::head_dens(1);  // the heads have converged
    vd::siter_f = 1;
}
// Each iteration adds 1e-6 to the concentration of the iteration's start.
void transport_step() {
    ++transports;
    vd::cnew(1) = vd::conc_dens(1) + 1e-6;
    vd::siter_t = 1;
}
void balance_step() {}

TEST(DensityRelativeChange, SmallConcentrationsConvergeOnlyByTheAbsoluteTest) {
    void (*const kept[3])() = {density_flow_step, density_transport_step, density_flow_balance};
    testing::TempDir dir;
    struct Case {
        bool relative;
        bool converged;
        int npicard;
    };
    for (const Case c : {Case{false, true, 2}, Case{true, false, 4}}) {
        SCOPED_TRACE(c.relative);
        density_flow_step = flow_step;
        density_transport_step = transport_step;
        density_flow_balance = balance_step;
        using namespace vr_data;
        nunk = 1;
        nspeciesmob = 1;
        hnew = {10.0}, hold = {10.0}, head_dens = {0.0};
        cnew = {1e-6}, cold = {1e-6}, conc_dens = {0.0};
        affects_fluid_props = {1};
        irelconc = 1;
        const_visc = true;
        toldens_head = 0.01, toldens_conc = 0.001;
        paccel = 1.0;
        maxitdens = 4;
        lockedtds = false;
        check_relative_head_change_picard = false;
        check_relative_conc_change_picard = c.relative;
        first_iteration = true;
        timesteps2file = false;
        delta = 0.5, dtfac = 1.0;
        newfileunitmod::getunit(ilst);
        ASSERT_EQ(rt::open(ilst, "listing"), 0);
        driver_density();
        newfileunitmod::freeunit(ilst);
        EXPECT_EQ(density_converged, c.converged);
        EXPECT_EQ(solution_failed, !c.converged);
        EXPECT_EQ(npicard, c.npicard);
    }
    vd::check_relative_conc_change_picard = false;
    vd::irelconc = 0;
    vd::const_visc = false;
    vd::ilst = 0;
    density_flow_step = kept[0];
    density_transport_step = kept[1];
    density_flow_balance = kept[2];
}

}  // namespace
}  // namespace tnw
