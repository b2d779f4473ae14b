// Rain under canopy interception in the balances of parts of the surface: each rain condition on
// a land-surface face counts the share of the effective precipitation it applies, so the balance
// holds what reached the ground once, whatever the number of conditions.
#include <gtest/gtest.h>

#include <span>

#include "velmora/balance/zoned_balance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/etbcfixture.h"
#include "velmora/bc/interception.h"
#include "velmora/bc/setbc.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {
namespace {

class InterceptedRain : public EtBcTest {};

TEST_F(InterceptedRain, ZonedPrecipitationIsTheAppliedShareOfEachCondition) {
    using namespace vr_data;
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("rain_a", 12, "land", 0.6), flowcondition("rain_b", 12, "land", 0.2),
            flowcondition("pet", 22, "land", 0.1)},
           true);
    canopy(0.5, 2.0, 0.9);
    driver_interceptionstorage();
    ASSERT_NEAR(peff_et(3), 0.6, 1e-15);  // P = 0.8, Ecan = 0.1, the store fills by 0.1
    setbc();
    double applied = 0.0;
    for (int n = 13; n <= 16; ++n) applied += qbc_flux(n);

    zoned_flow_mass_balance = true;
    const std::span<const std::int32_t> zones(iolf_id_elem.data(), 1);
    struct Case {
        int ibc;
        double share;
    };
    double total = 0.0;
    for (const Case c : {Case{1, 0.45}, Case{2, 0.15}}) {
        double in = 0.0, out = 0.0;
        fbalbc_flux_zoned_mbal(1, c.ibc, activebcpanel(c.ibc), zones, in, out);
        EXPECT_NEAR(in, c.share, 1e-15) << c.ibc;
        EXPECT_EQ(out, 0.0);
        total += in;
    }
    EXPECT_NEAR(total, applied, 1e-15);
    // A zone without the face counts nothing; a held node, then also a seeping one, adds no
    // precipitation.
    double in = 0.0, out = 0.0;
    fbalbc_flux_zoned_mbal(2, 1, 1, zones, in, out);
    EXPECT_EQ(in, 0.0);
    ic(13) = 1;
    fbalbc_flux_zoned_mbal(1, 1, 1, zones, in, out);
    EXPECT_NEAR(in, 0.75 * 0.45, 1e-15);
    existbc_seepage = true;
    seepage_nodeactive.allocate(nunk);
    seepage_nodeactive.fill(0);
    seepage_nodeactive(14) = 1;
    in = 0.0;
    fbalbc_flux_zoned_mbal(1, 1, 1, zones, in, out);
    EXPECT_NEAR(in, 0.5 * 0.45, 1e-15);
    existbc_seepage = false;
    zoned_flow_mass_balance = false;
}

}  // namespace
}  // namespace tnw::testing
