// Tests of the particle start definitions: their records, their list and the start files they name.
#include "tnwcommon/particle/particletraceinitmod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/serial/serialrecords.h"

namespace {

namespace pti = tnw::particletraceinitmod;
using pti::ParticleStart;
using pti::traceInitType;

constexpr int unit = 66;

// The tests' file unit is free when each test starts and when it ends.
class UnitFree : public ::testing::Test {
  protected:
    void SetUp() override { tnw::rt::close(unit); }
    void TearDown() override { tnw::rt::close(unit); }
};
class TraceInit : public UnitFree {};
class TraceInitDeath : public UnitFree {};

void openfile(const char* name, tnw::rt::Form form, tnw::rt::OpenStatus status) {
    tnw::rt::OpenOptions opt;
    opt.status = status;
    opt.form = form;
    tnw::rt::open(unit, name, opt);
}

traceInitType definition(const std::string& file, int kind, int count) {
    traceInitType d;
    // The blanks added to the name are trimmed by init, so tests compare with the bare name; count
    // is set directly because init takes only the name and the kind.
    d.init(file + "   ", kind);
    d.count = count;
    return d;
}

// Reads d's start file and returns the particles in the order they were numbered.
std::vector<ParticleStart> starts(const traceInitType& d, int& nparticles) {
    std::vector<ParticleStart> v;
    // nparticles is a running total that the reader raises before it hands over each particle, so
    // the number passed in equals the total at that moment. A second file continues the numbering
    // where the first stopped.
    pti::readparticlestarts(d, nparticles, [&](int p, const ParticleStart& s) {
        EXPECT_EQ(p, nparticles);
        v.push_back(s);
    });
    return v;
}

TEST_F(TraceInit, InitAndDestroy) {
    traceInitType d;
    EXPECT_FALSE(d.filename.has_value());
    EXPECT_EQ(d.kind, 1);
    d.init("starts.txt  ", 3);
    EXPECT_EQ(*d.filename, "starts.txt");
    EXPECT_EQ(d.kind, 3);
    d.init("other");
    EXPECT_EQ(d.kind, 1);
    d.count = 2;
    d.values = {1.0, 2.0};
    d.destroy();
    EXPECT_EQ(d.count, 0);
    EXPECT_FALSE(d.filename.has_value());
    EXPECT_FALSE(d.values.allocated());
}

TEST_F(TraceInit, SerialisedRecordRoundTripsInBothForms) {
    tnw::testing::TempDir dir;
    for (tnw::rt::Form form : {tnw::rt::Form::unformatted, tnw::rt::Form::formatted}) {
        traceInitType a = definition("a.txt", 2, 2), b = definition("b.txt", 1, 0);
        a.values = {0.5, 1.5};
        // The two forms use different names because the unformatted file is opened again after the
        // loop.
        const char* name = form == tnw::rt::Form::unformatted ? "defs.bin" : "defs.txt";
        openfile(name, form, tnw::rt::OpenStatus::replace);
        a.serialize(unit);
        b.serialize(unit);
        tnw::rt::close(unit);
        openfile(name, form, tnw::rt::OpenStatus::old);
        traceInitType ra, rb;
        // A leftover value in the target must be gone after reading a count of 0, not kept.
        rb.values = {9.0};
        ra.deserialize(unit);
        rb.deserialize(unit);
        tnw::rt::close(unit);
        EXPECT_EQ(*ra.filename, "a.txt");
        EXPECT_EQ(ra.kind, 2);
        EXPECT_EQ(ra.count, 2);
        EXPECT_EQ(ra.values.vec(), (std::vector<double>{0.5, 1.5}));
        EXPECT_EQ(*rb.filename, "b.txt");
        EXPECT_EQ(rb.count, 0);
        EXPECT_FALSE(rb.values.allocated());
    }
    // Unformatted: length, name, kind, count, values; a definition without particles has four records.
    openfile("defs.bin", tnw::rt::Form::unformatted, tnw::rt::OpenStatus::old);
    std::vector<long> lengths;
    for (;;) {
        int st = 0;
        // With a status variable the reader reports the end of the file through st, and the loop
        // ends there instead of the run.
        tnw::rt::RecordReader r(unit, &st);
        if (st != 0) break;
        lengths.push_back(r.length());
    }
    tnw::rt::close(unit);
    // The first five lengths belong to the definition with values: 4 for the name length, 5 for
    // a.txt, 4 each for kind and count, and 16 for two doubles. The second stops after its count
    // of 0.
    EXPECT_EQ(lengths, (std::vector<long>{4, 5, 4, 4, 16, 4, 5, 4, 4}));
}

TEST_F(TraceInit, PushbackGrowsByHalf) {
    tnw::rt::Array<traceInitType> list;
    // The old count of 7 is meaningless without an allocated list, so the first push starts from
    // zero and six pushes leave 6.
    int n = 7;
    std::vector<long> capacities;
    for (int k = 1; k <= 6; ++k) {
        pti::pushback_traceinit(definition("f" + std::to_string(k), 1, k), n, list);
        capacities.push_back(list.size());
    }
    // A full list grows by half, rounded up: 3 to 5, then 5 to 8. The fifth push finds a free
    // place, which is why 5 appears twice.
    EXPECT_EQ(capacities, (std::vector<long>{1, 2, 3, 5, 5, 8}));
    EXPECT_EQ(n, 6);
    EXPECT_EQ(*list(4).filename, "f4");
    EXPECT_EQ(list(6).count, 6);
    EXPECT_FALSE(list(7).filename.has_value());
}

TEST_F(TraceInit, StartFilesOfEachKind) {
    tnw::testing::TempDir dir;
    // Comment and blank lines are skipped, values may be separated by blanks or commas after
    // leading blanks and tabs, and text after the fifth value is ignored. Both data lines
    // therefore give the same particle.
    dir.write("xyz.txt", "! x y z group time\n\n   \t1, 2, 3, 4, 5\n  1 2 3 4 5 extra\n");
    dir.write("layer.txt", "10.0 20.0 3 7 0.0\n");
    dir.write("gwt.txt", "! comment 1 2 3\n4 5 6 7 8\n");
    int np = 0;
    std::vector<ParticleStart> a = starts(definition("xyz.txt", 1, 2), np);
    std::vector<ParticleStart> b = starts(definition("layer.txt", 2, 1), np);
    std::vector<ParticleStart> c = starts(definition("gwt.txt", 3, 1), np);
    // One counter runs through all three files: 2 + 1 + 1 = 4.
    EXPECT_EQ(np, 4);
    ASSERT_EQ(a.size(), 2u);
    for (const ParticleStart& s : a) {
        EXPECT_EQ(s.x, 1.0);
        EXPECT_EQ(s.y, 2.0);
        EXPECT_EQ(s.z, 3.0);
        EXPECT_EQ(s.groupid, 4);
        EXPECT_EQ(s.time, 5.0);
    }
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].x, 10.0);
    // For kind 2 the third number is a layer, and it is handed over in z.
    EXPECT_EQ(b[0].z, 3.0);
    EXPECT_EQ(b[0].groupid, 7);
    EXPECT_EQ(b[0].time, 0.0);
    // Kind 3: x, y, group id, release time; the fifth value is ignored.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].y, 5.0);
    EXPECT_EQ(c[0].z, 0.0);
    EXPECT_EQ(c[0].groupid, 6);
    EXPECT_EQ(c[0].time, 7.0);
}

TEST_F(TraceInitDeath, StartFileErrors) {
    tnw::testing::TempDir dir;
    dir.write("four.txt", "! a\n!b\n\n   \n1 2 3 4\n");
    dir.write("two.txt", "1 2 3 4 5\n1 2 3 4 5\n");
    struct Case {
        std::string file;
        int kind, count;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"four.txt", 1, 1,
         "Error reading file: four.txt, line: 5\nExpected: \\(x, y, z, group Id, release time\\)\\."},
        {"four.txt", 2, 1, "Expected: \\(x, y, layer, group Id, release time\\)\\."},
        {"two.txt", 1, 1, "two.txt holds more particles than the 1 of its start definition"},
        {"two.txt", 1, 3, "two.txt holds 2 particles, its start definition 3"},
        {"missing.txt", 1, 1, "Failed to open file: missing.txt"},
        {"two.txt", 4, 2, "start kind 4 is not one of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        int np = 0;
        EXPECT_EXIT(starts(definition(c.file, c.kind, c.count), np), testing::ExitedWithCode(1), c.message);
    }
}

// Counts that size what follows them are checked against what is left of the file, in both forms.
TEST_F(TraceInitDeath, CountsBeyondTheDataAreInputErrors) {
    tnw::testing::TempDir dir;
    for (tnw::rt::Form form : {tnw::rt::Form::unformatted, tnw::rt::Form::formatted}) {
        SCOPED_TRACE(form == tnw::rt::Form::unformatted ? "unformatted" : "formatted");
        struct Case {
            int count;
            std::int32_t name_length;  // 0: the definition's own
            const char* message;
        };
        const Case cases[] = {
            {1000000000, 0, "particle start definition particle count = 1000000000"},
            {-3, 0, "particle start definition particle count = -3"},
            {2, 2000000000, "particle start definition file name length = 2000000000"},
        };
        for (const Case& c : cases) {
            traceInitType a = definition("a.txt", 1, c.count);
            a.values = {0.5, 1.5};
            openfile("defs", form, tnw::rt::OpenStatus::replace);
            // With a name length given, that single number is the whole file, so the reader meets
            // the claim with no data behind it. The other cases write the definition with a count
            // that disagrees with its two values.
            if (c.name_length != 0)
                tnw::serialrecords::write_record(unit, tnw::serialrecords::formof(unit), c.name_length);
            else
                a.serialize(unit);
            tnw::rt::close(unit);
            openfile("defs", form, tnw::rt::OpenStatus::old);
            traceInitType r;
            EXPECT_EXIT(r.deserialize(unit), testing::ExitedWithCode(1), c.message);
            // The exit happened in a child process, so the unit is still connected here and must
            // be freed before the next case opens it.
            tnw::rt::close(unit);
        }
    }
}

TEST_F(TraceInitDeath, DeserializeNeedsAnOpenFile) {
    traceInitType d;
    // SetUp has closed the unit, which is the state this check needs.
    EXPECT_EXIT(d.deserialize(unit), testing::ExitedWithCode(1),
                "traceInitType::deserialize: file unit must be associated a file");
}

}  // namespace
