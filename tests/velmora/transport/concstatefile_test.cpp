#include "velmora/transport/concstatefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

constexpr int unit = 64;

void openfile(tnw::rt::OpenStatus status) {
    tnw::rt::OpenOptions opt;
    opt.status = status;
    opt.form = tnw::rt::Form::unformatted;
    tnw::rt::open(unit, "state.bin", opt);
}

// Lengths in bytes of every record of the file.
std::vector<int> recordlengths() {
    openfile(tnw::rt::OpenStatus::old);
    std::vector<int> lengths;
    for (;;) {
        int st = 0;
        tnw::rt::RecordReader r(unit, &st);
        if (st != 0) break;
        lengths.push_back(static_cast<int>(r.length()));
    }
    tnw::rt::close(unit);
    return lengths;
}

// Porous medium of 3 nodes, an overland block of 2 own unknowns, one wall duplicate (unknown 6)
// that no file holds, two species of which the first is a colloid.
struct ConcState : ::testing::Test {
    tnw::testing::TempDir dir;
    ConcState() {
        vd::nn = 3;
        vd::nunk = 6;
        vd::nsptot = 2;
        vd::nspeciesmob = 2;
        vd::pm_s = 1;
        vd::nnolf = 2;
        vd::olf_s = 4;
        vd::olf_e = 5;
        vd::is_colloid = {1, 0};
        vd::nndual = 0;
        vd::dual_continuum = vd::dual_porosity = vd::cutoffwallpm = false;
        vd::wallnodestartpm = 0;
        vd::wallnodeendpm = -1;
        for (auto* a : {&vd::cnew, &vd::cold, &vd::cimnew, &vd::cimold}) a->allocate(12);
        for (auto* a : {&vd::csolid, &vd::csolid_old, &vd::csolid_dual, &vd::csolid_dual_old})
            a->allocate(3, 2);
        for (int i = 1; i <= 12; ++i) {
            vd::cnew(i) = i;
            vd::cimnew(i) = 100 + i;
            vd::cold(i) = -1;
            vd::cimold(i) = -1;
        }
        for (int i = 1; i <= 3; ++i) {
            vd::csolid(i, 1) = 10 + i;
            vd::csolid_dual(i, 1) = 20 + i;
        }
    }
    // No dual continuum or wall duplicates for the tests after this one.
    ~ConcState() override {
        vd::dual_continuum = vd::dual_porosity = vd::cutoffwallpm = false;
        vd::nndual = vd::wallnodestartpm = 0;
        vd::wallnodeendpm = -1;
    }
    void roundtrip() {
        openfile(tnw::rt::OpenStatus::replace);
        tnw::saveconctofile(unit);
        tnw::rt::close(unit);
        openfile(tnw::rt::OpenStatus::old);
        tnw::readconcfromfile(unit);
        tnw::rt::close(unit);
    }
};

TEST_F(ConcState, BlocksColloidsAndImmobileZonesReadBackIntoTheOldState) {
    vd::dual_continuum = true;
    vd::dual_porosity = true;
    roundtrip();
    // Species 1: pm, olf, two colloid records; species 2: pm, olf; then the immobile zones.
    EXPECT_EQ(recordlengths(), (std::vector<int>{24, 16, 24, 24, 24, 16, 48}));
    for (int i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_EQ(vd::cold(i), i);
    // The wall duplicates keep their previous values.
    EXPECT_EQ(vd::cold(6), -1);
    EXPECT_EQ(vd::cold(12), -1);
    EXPECT_EQ(vd::csolid_old(3, 1), 13);
    EXPECT_EQ(vd::csolid_dual_old(2, 1), 22);
    EXPECT_EQ(vd::csolid_old(1, 2), 0);
    for (int i : {1, 2, 3, 7, 8, 9}) EXPECT_EQ(vd::cimold(i), 100 + i);
    EXPECT_EQ(vd::cimold(4), -1);
}

// A dual continuum, colloids, immobile zones and a cut-off wall together: every block returns,
// the wall duplicates in the file's last record.
TEST_F(ConcState, WallDuplicatesDualContinuumColloidsAndImmobileZonesRoundTrip) {
    vd::nunk = 9;  // pm 1-3, dual 4-6, overland 7-8, wall duplicate 9
    vd::nndual = 3;
    vd::dual_s = 4;
    vd::dual_e = 6;
    vd::olf_s = 7;
    vd::olf_e = 8;
    vd::dual_continuum = vd::dual_porosity = vd::cutoffwallpm = true;
    vd::wallnodestartpm = vd::wallnodeendpm = 9;
    for (auto* a : {&vd::cnew, &vd::cold, &vd::cimnew, &vd::cimold}) a->allocate(18);
    for (int i = 1; i <= 18; ++i) {
        vd::cnew(i) = i;
        vd::cimnew(i) = 100 + i;
        vd::cold(i) = vd::cimold(i) = -1;
    }
    roundtrip();
    EXPECT_EQ(recordlengths(), (std::vector<int>{24, 24, 16, 24, 24, 24, 24, 16, 48, 16}));
    for (int i = 1; i <= 18; ++i) EXPECT_EQ(vd::cold(i), i) << i;
    EXPECT_EQ(vd::csolid_dual_old(3, 1), 23);
    EXPECT_EQ(vd::cimold(12), 112);
}

// An age run restarts from the state file a run of the same model wrote (species 1 read, the age
// species at 0) and still reads the single record of the species before the age.
TEST_F(ConcState, AgeRestartReadsTheStateLayoutAndTheSingleRecord) {
    vd::dual_porosity = true;
    openfile(tnw::rt::OpenStatus::replace);
    tnw::saveconctofile(unit);
    tnw::rt::close(unit);
    for (int i = 1; i <= 12; ++i) vd::cold(i) = 7;
    openfile(tnw::rt::OpenStatus::old);
    tnw::readageconcfromfile(unit);
    tnw::rt::close(unit);
    for (int i = 1; i <= 6; ++i) {
        if (i != 6) {
            EXPECT_EQ(vd::cold(i), i) << i;
        }
        EXPECT_EQ(vd::cold(6 + i), 0) << 6 + i;
    }
    EXPECT_EQ(vd::cold(6), 7);  // the wall duplicate has no record without walls

    openfile(tnw::rt::OpenStatus::replace);
    tnw::rt::RecordWriter(unit).put_n(vd::cnew.data() + 6, 6).end();
    tnw::rt::close(unit);
    openfile(tnw::rt::OpenStatus::old);
    tnw::readageconcfromfile(unit);
    tnw::rt::close(unit);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(vd::cold(i), 6 + i) << i;
}

TEST_F(ConcState, PorousMediumOnlyOneSpecies) {
    vd::nunk = 3;
    vd::nnolf = 0;
    vd::nsptot = vd::nspeciesmob = 1;
    vd::is_colloid = {0};
    roundtrip();
    EXPECT_EQ(recordlengths(), (std::vector<int>{24}));
    EXPECT_EQ(vd::cold(3), 3);
}

TEST_F(ConcState, ReadingAShortFileStops) {
    openfile(tnw::rt::OpenStatus::replace);
    tnw::rt::RecordWriter(unit).put(1.0).end();
    tnw::rt::close(unit);
    openfile(tnw::rt::OpenStatus::old);
    EXPECT_EXIT(tnw::readconcfromfile(unit), testing::ExitedWithCode(1), "state.bin");
}

}  // namespace
