// Interface domain and model: node maps, storage updates, balances and the domain kind map.
#include "velmora/flow_interpreter/tnwdomainmod.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "velmora/flow_interpreter/interface_flow_model_mod.h"

namespace tnw::tnwdomainmod {
namespace {

// Three nodes at unknowns 4, 5, 6 of a ten-unknown model with two conditions.
tnwdomaintype threenodes() {
    tnwdomaintype d;
    // The name and tag carry trailing blanks that the getters must drop: InitAndNodeMaps expects
    // "overland flow" and "olf".
    d.init("overland flow   ", "olf ", 4, 3, 3, 10, 2, 2);
    for (int i = 1; i <= 3; ++i) d.setunknown(i, i + 3);
    return d;
}

TEST(TnwDomain, InitAndNodeMaps) {
    auto d = threenodes();
    EXPECT_EQ(d.getdomainname(), "overland flow");
    EXPECT_EQ(d.getdomaintag(), "olf");
    EXPECT_EQ(d.getdomainid(), 4);
    EXPECT_EQ(d.getdomainidloc(), 3);
    EXPECT_EQ(d.getnumnodes(), 3);
    // The two maps are inverses: threenodes puts node 2 at unknown 5. Unknown 1 has no node in
    // this domain, so getnode gives 0 for it.
    EXPECT_EQ(d.getnode(5), 2);
    EXPECT_EQ(d.getunknown(2), 5);
    EXPECT_EQ(d.getnode(1), 0);
    EXPECT_EQ(d.getnumneighbors(4), 0);
    EXPECT_EQ(d.getnumexchconnectionsmax(), 0);
    EXPECT_EQ(d.getbcflux(6, 2), 0.0);
    EXPECT_EQ(d.getstoragenew(6), 0.0);
    // A rebuilt domain drops what it held.
    d.updateexchflux(4, 1, 1.0);
    // No setunknown follows this second init, so unknown 5 must lose its old node, and the
    // exchange connection made just above must be gone.
    d.init("pm", "pm", 1, 1, 1, 10, 0, 2);
    EXPECT_EQ(d.getnumexchconnectionsmax(), 0);
    EXPECT_EQ(d.getnode(5), 0);
}

TEST(TnwDomain, StorageAndBalance) {
    auto d = threenodes();
    // The new storage is old storage plus rate times step: 10 + 2 * 0.5 = 11. storagechange
    // returns the rate 2 and takes the node, 1, where the other storage calls take the unknown, 4.
    d.updatestorage(4, 10.0, 2.0, 0.5);
    EXPECT_EQ(d.getstorageold(4), 10.0);
    EXPECT_EQ(d.getstoragenew(4), 11.0);
    EXPECT_EQ(d.storagechange(1), 2.0);
    d.setneighbor(5, 6);
    d.updateneighborflux(5, 6, 3.0);
    // Only the direction 5 to 6 was declared with setneighbor; the flux of 6 from 5 must count all
    // the same, as the balance of unknown 6 shows.
    d.updateneighborflux(6, 5, -3.0);
    d.setbcflux(5, 1, 1.5);
    d.updatebcflux(5, 2, 0.25);
    d.updatebcflux(5, 2, 0.25);
    d.updateexchflux(6, 1, 4.0);
    EXPECT_EQ(d.getnumexchconnections(6), 1);
    EXPECT_EQ(d.getexchconnection(6, 1), 1);
    EXPECT_EQ(d.getnumexchconnectionsmax(), 1);
    double mn, mx, sum;
    d.updatebalance(mn, mx, sum);
    // A balance is the inflows minus the storage change. Unknown 4 has only storage, 0 - 2 = -2;
    // unknown 5 gets 3 + 1.5 + 0.25 + 0.25 = 5; unknown 6 gets -3 + 4 = 1. The sum is 4.
    EXPECT_EQ(d.getbalance(4), -2.0);
    EXPECT_EQ(d.getbalance(5), 5.0);
    EXPECT_EQ(d.getbalance(6), 1.0);
    EXPECT_EQ(mn, -2.0);
    EXPECT_EQ(mx, 5.0);
    EXPECT_EQ(sum, 4.0);
    d.clearstorage();
    // Balances are stored by updatebalance, so clearing the storage leaves the old value standing
    // until the next update.
    EXPECT_EQ(d.getbalance(4), -2.0);
    EXPECT_EQ(d.getstoragenew(4), 0.0);
    d.clearbcflux();
    d.clearneighborflux();
    d.clearexchflux();
    d.updatebalance(mn, mx, sum);
    EXPECT_EQ(sum, 0.0);
    // Clearing zeroes the neighbour fluxes but keeps the connections, so the list of unknown 5
    // still has its entry.
    EXPECT_EQ(d.getnumneighbors(5), 1);
}

TEST(TnwDomain, EmptyDomainBalanceExtremes) {
    tnwdomaintype d;
    d.init("tile", "tile", 7, 2, 0, 5, 0, 1);
    double mn, mx, sum = 1.0;
    d.updatebalance(mn, mx, sum);
    // With no node to compare, the extremes keep their starting values, the largest double for the
    // minimum and its negative for the maximum. The sum must be overwritten, hence its start at 1.
    EXPECT_EQ(mn, std::numeric_limits<double>::max());
    EXPECT_EQ(mx, -std::numeric_limits<double>::max());
    EXPECT_EQ(sum, 0.0);
}

TEST(TnwDomain, KeptBoundaryColumnsOnly) {
    auto d = threenodes();
    rt::Array<bool> used(2);
    used(2) = true;
    d.usebccolumns(used);
    // One column is left in storage, yet callers go on using the original condition number 2. The
    // dropped condition 1 reads as zero.
    EXPECT_EQ(d.bcflux.size(2), 1);
    d.setbcflux(4, 2, 3.0);
    EXPECT_EQ(d.getbcflux(4, 2), 3.0);
    EXPECT_EQ(d.getbcflux(4, 1), 0.0);
    EXPECT_FALSE(d.hasbccolumn(1));
    double mn, mx, sum;
    d.updatebalance(mn, mx, sum);
    EXPECT_EQ(sum, 3.0);
}

// Every node lists the conditions recorded there, ascending whatever the order of recording; a
// cleared flux keeps its entry, and new columns start empty lists.
TEST(TnwDomain, ActingConditionLists) {
    tnwdomaintype d;
    d.init("pm", "pm", 1, 1, 3, 10, 0, 4);
    for (int i = 1; i <= 3; ++i) d.setunknown(i, i + 3);
    d.setbcflux(5, 4, 1.0);
    d.updatebcflux(5, 2, -0.5);
    d.updatebcflux(5, 4, 1.0);
    // A flux of zero still counts as recorded: unknown 6 must list condition 1 below.
    d.setbcflux(6, 1, 0.0);
    d.indexbcs();
    auto list = [&](int u) {
        std::vector<int> v;
        for (int j = 1; j <= d.getnumbcs(u); ++j) v.push_back(d.getbc(u, j));
        return v;
    };
    EXPECT_EQ(list(4), std::vector<int>{});
    EXPECT_EQ(list(5), (std::vector<int>{2, 4}));
    EXPECT_EQ(list(6), std::vector<int>{1});
    EXPECT_EQ(d.getbcflux(5, 4), 2.0);
    double mn, mx, sum;
    d.updatebalance(mn, mx, sum);
    // Condition 4 was set to 1 and raised by 1, condition 2 holds -0.5, so the balance is 2 - 0.5
    // = 1.5.
    EXPECT_EQ(d.getbalance(5), 1.5);

    d.clearbcflux();
    EXPECT_EQ(d.getbcflux(5, 4), 0.0);
    EXPECT_EQ(d.getbcflux(5, 2), 0.0);
    d.setbcflux(4, 3, 2.0);
    d.indexbcs();
    EXPECT_EQ(list(4), std::vector<int>{3});
    EXPECT_EQ(list(5), (std::vector<int>{2, 4}));

    rt::Array<bool> used(4);
    used(3) = used(4) = true;
    // Choosing columns discards lists and fluxes alike. Unknown 4 loses its entry for condition 3
    // although that column is kept, and the final sum holds only the 1.0 written afterwards.
    d.usebccolumns(used);
    d.setbcflux(6, 4, 1.0);
    d.indexbcs();
    EXPECT_EQ(list(4), std::vector<int>{});
    EXPECT_EQ(list(6), std::vector<int>{4});
    d.updatebalance(mn, mx, sum);
    EXPECT_EQ(sum, 1.0);
}

// Clearing zeroes every flux written since the domain's columns were set, listed yet or not,
// in any column and at any node, and keeps the lists.
TEST(TnwDomain, ClearedFluxesListedOrNot) {
    tnwdomaintype d;
    d.init("pm", "pm", 1, 1, 50, 60, 0, 3);
    for (int i = 1; i <= 50; ++i) d.setunknown(i, i + 10);
    const int written[][2] = {{11, 1}, {23, 1}, {60, 2}, {24, 3}, {60, 3}};  // unknown, condition
    // Only this pair is listed when the clear comes; the other four are written after indexbcs and
    // must be zeroed without being in a list.
    d.setbcflux(11, 1, 1.0);
    d.indexbcs();
    for (const auto& w : written) d.updatebcflux(w[0], w[1], 2.0);
    d.clearbcflux();
    for (int u = 11; u <= 60; ++u)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(d.getbcflux(u, k), 0.0) << u << " " << k;
    d.indexbcs();
    // The conditions 2 and 3 of unknown 60 were written before the clear but are indexed only now,
    // so a cleared flux must still reach the list.
    EXPECT_EQ(d.getnumbcs(60), 2);
    EXPECT_EQ(d.getnumbcs(12), 0);
}

}  // namespace
}  // namespace tnw::tnwdomainmod

namespace tnw::interface_flow_model_mod {
namespace {

TEST(InterfaceModel, DomainMapAndQueries) {
    model_components m;
    EXPECT_EQ(m.getnumnodesmax(), 0);
    m.initmodel(3);
    const int codes[] = {kind_pm, kind_dual, kind_olf};
    const char* names[] = {"porous medium", "dual continuum", "overland flow"};
    const char* tags[] = {"pm", "dual", "olf"};
    const int nodes[] = {4, 7, 2};
    for (int i = 1; i <= 3; ++i) {
        m.setdomainmapping(i, codes[i - 1]);
        m.domains(i).init(names[i - 1], tags[i - 1], codes[i - 1], i, nodes[i - 1], 13, 1, 0);
    }
    EXPECT_EQ(m.getnumnodesmax(), 7);
    EXPECT_TRUE(m.domainis(3, kind_olf));
    // The second argument is a kind code, not a position: domain 3 has the code 4.
    EXPECT_FALSE(m.domainis(3, 3));
    EXPECT_TRUE(m.domainis(1, kind_pm));
    EXPECT_EQ(m.loctnwdomainmap(3), 4);
    EXPECT_EQ(m.loctnwdomainmap(1), 1);
    EXPECT_EQ(m.domainmap(kind_olf), 3);
    // domainmap goes from kind to position and gives 0 for a kind that the model does not hold.
    EXPECT_EQ(m.domainmap(kind_frac), 0);
    EXPECT_EQ(m.domaintagname(1), "pm");
    EXPECT_EQ(m.domainname(1), "porous medium");
    m.settimecomponents(0.5, 3.0);
    EXPECT_EQ(m.dt, 0.5);
    EXPECT_EQ(m.time, 3.0);
    m.shrinktofit();
    EXPECT_TRUE(m.domains(2).neighbors.packed());
    EXPECT_TRUE(m.domains(2).exchconnections.packed());
}

TEST(InterfaceModel, BoundaryConditionNamesPadded) {
    tnwbctype bc;
    rt::Array<std::string> names{"rain", std::string(45, 'x')};
    rt::Array<int> types{2, 3}, doms{4, 1};
    bc.initbc(2, names, types, doms);
    // Names have a fixed width of 40: "rain" gains 36 blanks, and the 45-character name is cut.
    EXPECT_EQ(bc.bcname(1), "rain" + std::string(36, ' '));
    EXPECT_EQ(bc.bcname(2), std::string(40, 'x'));
    EXPECT_EQ(bc.bctype(2), 3);
    EXPECT_EQ(bc.bcdomain(1), 4);
}

}  // namespace
}  // namespace tnw::interface_flow_model_mod
