// Trace plot text files, the location file and the travel-time table, line by line.
#include "velmora/particle/writeparticletrace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "particlemesh.h"
#include "rt/format.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace tp = trace_particle;
namespace bd = bc_data;

// Splits at line feeds: a final one adds no empty line, and a carriage return stays at the end of
// its line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

// The lines after the zone line that starts with head (the zone line first).
std::vector<std::string> zone(const std::string& text, const std::string& head, int n) {
    // The result holds the zone line and up to n lines after it, fewer at the end of the text and
    // none when head is absent, so its size has to be checked before indexing.
    const auto all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind(head, 0) == 0)
            return {all.begin() + i, all.begin() + std::min(all.size(), i + 1 + n)};
    return {};
}

// Path of particle i: points at the given times and x (y = z = 0), last status s.
void path(int i, const std::vector<double>& t, const std::vector<double>& x, int s, int group = 7) {
    // The particle is reset as a whole first, which drops the exit condition and travel time of an
    // earlier path; tests that need them set them after this call. At least one point is required,
    // because the status of the last one is written.
    auto& p = tp::ptc(i);
    p = tp::particle{};
    const int n = static_cast<int>(t.size());
    p.npoints = n;
    p.groupid = group;
    p.time.allocate(n), p.xyz.allocate(n, 3), p.status.allocate(n), p.element.allocate(n), p.face.allocate(n);
    p.xyz.fill(0.0), p.element.fill(1), p.face.fill(0), p.status.fill(tp::status_moving);
    for (int k = 1; k <= n; ++k) p.time(k) = t[k - 1], p.xyz(k, 1) = x[k - 1];
    p.status(n) = s;
}

void settings(int nparticles, std::vector<double> outputs) {
    vd::prefix = "t.";
    vd::steady_state = false;
    // A fresh trace puts back every setting, the output index among them. Tests that write fewer
    // particles lower nwrite afterwards, and path() needs the particle array allocated here.
    tp::tr = tp::trace{};
    tp::tr.nparticles = nparticles;
    tp::tr.nwrite = nparticles;
    tp::tr.noutputtimes = static_cast<int>(outputs.size());
    tp::tr.outputtimes.allocate(std::max<int>(1, tp::tr.noutputtimes));
    for (int k = 1; k <= tp::tr.noutputtimes; ++k) tp::tr.outputtimes(k) = outputs[k - 1];
    tp::ptc.allocate(nparticles);
    bd::nbc = 2;
    bd::bc_type.allocate(2), bd::bc_name.allocate(2);
    // The blanks padding this name must not reach the travel-time table, and its comma makes the
    // field quoted there; the quotes in the second name must come out doubled.
    bd::bc_type(1) = 1, bd::bc_name(1) = "outlet, east                            ";
    bd::bc_type(2) = 11, bd::bc_name(2) = "well \"W1\"";
}

std::string r8(double v) {
    return stringhelpersmod::tostring_r8(v);
}

TEST(TraceFile, ZonesAtAnOutputTimeInsideAndAtAPathTime) {
    testing::TempDir dir;
    settings(2, {15.0, 10.0});
    path(1, {0.0, 10.0, 20.0}, {0.0, 1.0, 3.0}, tp::status_moving);
    path(2, {12.0}, {5.0}, tp::status_unreleased, 3);
    particletraceplotascii("a.dat", 15.0);
    const std::string a = dir.read("a.dat");
    EXPECT_EQ(lines(a).front(), "Title=\"Particle Traces\"");
    // The time 15 lies halfway between the path times 10 and 20, so the third point is x = 1 + 0.5
    // * (3 - 1) = 2. The last column is the speed over the piece before the point: 0 for the
    // first, then 1 / 10 = 0.1 and 2 / 10 = 0.2.
    EXPECT_EQ(zone(a, "Zone T=\"Particle Trace 1\"", 3),
              (std::vector<std::string>{
                  "Zone T=\"Particle Trace 1\", StrandID=1, SolutionTime=" + r8(15.0) +
                      ", DataPacking=Point, I=3, ZoneType=Ordered, DT=(SINGLE SINGLE SINGLE SINGLE SHORTINT "
                      "SINGLE)",
                  "   0.0000000000E+000   0.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7"
                  "    0.0000000000E+000",
                  "   1.0000000000E+000   0.0000000000E+000   0.0000000000E+000   1.0000000000E+001     7"
                  "    1.0000000000E-001",
                  "   2.0000000000E+000   0.0000000000E+000   0.0000000000E+000   1.5000000000E+001     7"
                  "    2.0000000000E-001"}));
    // Released after the output time: its start point alone.
    EXPECT_EQ(zone(a, "Zone T=\"Particle Trace 2\"", 1).back(),
              "   5.0000000000E+000   0.0000000000E+000   0.0000000000E+000   1.2000000000E+001     3"
              "    0.0000000000E+000");
    // At the path time 10 itself the zone still has three points, the last two both at point 2.
    particletraceplotascii("b.dat", 10.0);
    const auto b = zone(dir.read("b.dat"), "Zone T=\"Particle Trace 1\"", 3);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_NE(b[0].find("I=3,"), std::string::npos);
    // The point added for the output time falls on the one before it; with no distance and no time
    // between them, its speed is written as 0.
    EXPECT_EQ(b[3],
              "   1.0000000000E+000   0.0000000000E+000   0.0000000000E+000   1.0000000000E+001     7"
              "    0.0000000000E+000");
    // Two last points at one time (an exit reached at once): the later point, not a 0 / 0.
    path(1, {0.0, 10.0, 10.0}, {0.0, 1.0, 2.0}, tp::status_normalexit);
    particletraceplotascii("c.dat", 10.0);
    EXPECT_EQ(zone(dir.read("c.dat"), "Zone T=\"Particle Trace 1\"", 3).back(),
              "   2.0000000000E+000   0.0000000000E+000   0.0000000000E+000   1.0000000000E+001     7"
              "    0.0000000000E+000");
}

TEST(LocationFile, PositionsAndStatusesAtEveryOutputTime) {
    testing::TempDir dir;
    settings(3, {10.0, 15.0, 30.0});
    path(1, {0.0, 10.0, 20.0}, {0.0, 1.0, 3.0}, tp::status_normalexit);
    path(2, {12.0}, {5.0}, tp::status_unreleased, 3);
    path(3, {0.0, 10.0, 20.0}, {0.0, 1.0, 3.0}, tp::status_maxtracecount);
    tp::ptc(3).status(2) = tp::status_moving;
    writeparticlelocationfile();
    const std::string f = dir.read("t.o.particle_location.dat");
    EXPECT_EQ(lines(f).front(), "Title=\"Particle Locations\"");
    // The last column is the status as a file integer. At 15 the paths of particles 1 and 3 have
    // not ended, so they show 0 for moving, while particle 2 shows its start point and 2.
    EXPECT_EQ(
        zone(f, "Zone T=\"Particle Locations\", SolutionTime=" + r8(15.0), 3),
        (std::vector<std::string>{
            "Zone T=\"Particle Locations\", SolutionTime=" + r8(15.0) +
                ", DataPacking=Point, I=3, ZoneType=Ordered, DT=(SINGLE SINGLE SINGLE SHORTINT SHORTINT)",
            "   2.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7 0",
            "   5.0000000000E+000   0.0000000000E+000   0.0000000000E+000     3 2",
            "   2.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7 0"}));
    const auto at10 = zone(f, "Zone T=\"Particle Locations\", SolutionTime=" + r8(10.0), 3);
    ASSERT_EQ(at10.size(), 4u);
    EXPECT_EQ(at10[1], "   1.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7 0");
    EXPECT_EQ(at10[2], "   5.0000000000E+000   0.0000000000E+000   0.0000000000E+000     3 2");
    // Past the last path time the particles stand at their last points and show their final
    // status: 1 for the exit and 4 for the trace count.
    const auto at30 = zone(f, "Zone T=\"Particle Locations\", SolutionTime=" + r8(30.0), 3);
    ASSERT_EQ(at30.size(), 4u);
    EXPECT_EQ(at30[1], "   3.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7 1");
    EXPECT_EQ(at30[3], "   3.0000000000E+000   0.0000000000E+000   0.0000000000E+000     7 4");
}

TEST(TravelTimeTable, ExitsNamesAndLengths) {
    testing::TempDir dir;
    settings(4, {});
    path(1, {0.0, 10.0, 20.0}, {0.0, 1.0, 4.0}, tp::status_normalexit);
    // An exitbc of 1 or 2 picks one of the two boundary conditions; 3, one above nbc, is reported
    // as overland flow.
    tp::ptc(1).exitbc = 1, tp::ptc(1).traveltime = 20.0;
    path(2, {2.5}, {5.0}, tp::status_unreleased);
    path(3, {0.0, 4.0}, {0.0, 1.5}, tp::status_normalexit);
    tp::ptc(3).exitbc = 3, tp::ptc(3).traveltime = 4.0;
    path(4, {0.0, 1.0}, {0.0, 0.25}, tp::status_normalexit);
    tp::ptc(4).exitbc = 2, tp::ptc(4).traveltime = 1.0;
    writeparticletraveltimefile();
    // Travel length adds up the pieces, 1 + 3 = 4 for particle 1. The unreleased particle shows
    // the time of its one point, 2.5, although path() sets no travel time, and length 0. Lines end
    // in carriage return and line feed.
    EXPECT_EQ(dir.read("t.o.particle_travel_time.csv"),
              "Particle ID,Status,Exit Type,Exit Name,Travel Time,Travel Length\r\n"
              "1,Normal exit,Head,\"outlet, east\",20.000000000000000,4.0000000000000000\r\n"
              "2,Unreleased,No exit,No exit,2.5000000000000000,0.0000000000000000\r\n"
              "3,Normal exit,Overland flow,Overland flow,4.0000000000000000,1.5000000000000000\r\n"
              "4,Normal exit,Flux nodal,\"well \"\"W1\"\"\",1.0000000000000000,0.25000000000000000\r\n");
}

TEST(TraceFiles, SteadyRunWritesEveryOutputTimeInOneCall) {
    testing::TempDir dir;
    settings(10, {5.0, 10.0, 15.0});
    tp::tr.nwrite = 4;
    for (int i = 1; i <= 10; ++i) path(i, {0.0, 10.0, 20.0}, {0.0, 1.0, 3.0}, tp::status_normalexit);
    vd::steady_state = true;
    vd::outputtimeindexwidth = 4;
    const int lst = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    ASSERT_EQ(rt::open(lst, "t.lst", o), 0);
    vd::ilst = lst;
    writeparticletrace();
    // The second call finds the output index at 4, past the three output times, and must write no
    // fourth trace file and no second message.
    writeparticletrace();
    // The unit is still open, so its text is flushed before the file is read back.
    rt::flush(lst);
    vd::ilst = 0;
    for (const char* name :
         {"t.o.particle_trace.0001.dat", "t.o.particle_trace.0002.dat", "t.o.particle_trace.0003.dat"}) {
        const std::string f = dir.read(name);
        ASSERT_FALSE(f.empty()) << name;
        EXPECT_NE(f.find("Zone T=\"Particle Trace 4\""), std::string::npos);
        EXPECT_EQ(f.find("Zone T=\"Particle Trace 5\""), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists("t.o.particle_trace.0004.dat"));
    EXPECT_EQ(dir.read("t.lst"), " Writing particle traces for all output times...\n\n");
    EXPECT_EQ(tp::tr.outputindex, 4);
    // The location zones list 4 particles, the table all 10.
    EXPECT_NE(dir.read("t.o.particle_location.dat").find(", I=4,"), std::string::npos);
    EXPECT_EQ(lines(dir.read("t.o.particle_travel_time.csv")).size(), 11u);
}

TEST(TraceFiles, OneSweepMatchesZoneByZoneLines) {
    // Three batches of particles (the last one short); output times before, at and between path
    // times and past the end; one path with a point that is not a number, one with two points at
    // one time. On the tracing threads alone and on a run's larger team.
    const int runthreads = vd::numthread;
    for (const int threads : {1, 6}) {
        SCOPED_TRACE("run threads " + std::to_string(threads));
        vd::numthread = threads;
        testing::TempDir dir;
        const std::vector<double> outputs = {-1.0, 0.0, 4.0, 10.0, 15.0, 20.0, 99.0};
        const int n = 2100;
        settings(n, outputs);
        for (int i = 1; i <= n; ++i)
            path(i, {0.0, 10.0 + i % 3, 20.0, 30.0}, {0.1 * i, 1.0 + i, 3.0, 4.0}, tp::status_moving, i % 5);
        tp::ptc(7).xyz(3, 2) = std::numeric_limits<double>::quiet_NaN();
        // Since 1029 % 3 = 0, the second point stood at time 10; now it shares time 0 with the
        // first, and a speed or an interpolation over that piece would divide by 0.
        tp::ptc(1029).time(2) = 0.0;
        std::vector<std::string> names;
        for (std::size_t j = 0; j < outputs.size(); ++j) names.push_back("s" + std::to_string(j) + ".dat");
        particletraceplotascii(names, outputs);
        for (std::size_t j = 0; j < outputs.size(); ++j) {
            const double t = outputs[j];
            std::string want;
            for (int i = 1; i <= n; ++i) {
                const auto& p = tp::ptc(i);
                // The expected zone is built point by point: d is the number of its lines, the one
                // for the output time included, and particlelocationdata fills in each of them.
                const int d = particlezonepoints(p, t);
                want += "Zone T=\"Particle Trace " + std::to_string(i) + "\", StrandID=" + std::to_string(i) +
                        ", SolutionTime=" + r8(t) + ", DataPacking=Point, I=" + std::to_string(d) +
                        ", ZoneType=Ordered, DT=(SINGLE SINGLE SINGLE SINGLE SHORTINT SINGLE)\n";
                for (int k = 1; k <= d; ++k) {
                    particletrackerhelpers::Vec3 x;
                    double tt = 0.0, v = 0.0;
                    particlelocationdata(k, p, t, x, tt, v);
                    for (double c : x) appendes20(want, c);
                    appendes20(want, tt);
                    const std::string g = std::to_string(p.groupid);
                    // The group number is set right in five places between single blanks. More
                    // than five digits would make the unsigned difference wrap around; the groups
                    // here are 0 to 4.
                    want += ' ' + std::string(5 - g.size(), ' ') + g + ' ';
                    appendes20(want, v);
                    want += '\n';
                }
            }
            const std::string got = dir.read(names[j]);
            // The comparison begins at the first zone, so the header lines before it are left out
            // of this test.
            const std::size_t body = got.find("Zone T=");
            ASSERT_NE(body, std::string::npos) << names[j];
            // A mismatch reports the file name without printing texts of thousands of lines.
            EXPECT_TRUE(got.compare(body, std::string::npos, want) == 0) << names[j];
        }
        // The location file over the same paths, made in blocks of particles: before the release
        // every particle at its start, past the end at its last point, each zone in particle order.
        writeparticlelocationfile();
        const std::string loc = dir.read("t.o.particle_location.dat");
        for (double t : {-1.0, 99.0}) {
            const auto z = zone(loc, "Zone T=\"Particle Locations\", SolutionTime=" + r8(t) + ",", n);
            ASSERT_EQ(z.size(), n + 1u) << t;
            // Every point of these paths is stored as moving, yet a time before the first point is
            // reported as unreleased: there the status follows from the time.
            const int status = tp::statustointeger(t < 0.0 ? tp::status_unreleased : tp::status_moving);
            for (int i = 1; i <= n; ++i) {
                std::string want;
                for (double c : {t < 0.0 ? 0.1 * i : 4.0, 0.0, 0.0}) appendes20(want, c);
                want += "     " + std::to_string(i % 5) + ' ' + std::to_string(status);
                // Entry 0 is the zone line, so entry i belongs to particle i.
                EXPECT_EQ(z[static_cast<std::size_t>(i)], want) << t << " particle " << i;
            }
        }
    }
    // The thread count is global, so later tests get the earlier value back.
    vd::numthread = runthreads;
}

TEST(ResultFilesDeathTest, AFullDiskStopsTheRunNamingTheFile) {
    for (const char* name :
         {"t.o.particle_location.dat", "t.o.particle_travel_time.csv", "t.o.particle_trace.0001.dat"}) {
        auto run = [name] {
            testing::TempDir dir;
            // On Linux each write to /dev/full fails for lack of space. The link sends one of the
            // three results there in each round, while the other two are ordinary files.
            std::filesystem::create_symlink("/dev/full", name);
            settings(1, {5.0});
            path(1, {0.0, 10.0}, {0.0, 1.0}, tp::status_moving);
            vd::at_target_time = true, vd::sim_time = 5.0, vd::deltamin = 1e-3;
            writeparticletrace();
            // Reached if the failure went unnoticed; exit code 0 then fails the test.
            std::exit(0);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), std::string("Error writing to file: ") + name);
    }
}

TEST(ResultFilesDeathTest, AWriteFailingAfterTheHeaderStopsTheRunNamingTheFile) {
    // The trace file's lines go to the system apart from its header: a size limit that the header
    // stays below fails them.
    auto run = [] {
        testing::TempDir dir;
        std::vector<double> t(200), x(200);
        // Points at times 0 to 199 with an output time of 150 give over 150 lines of 108
        // characters, some 16 kB, far above the limit of 4096 bytes.
        for (int k = 0; k < 200; ++k) t[k] = k, x[k] = 0.5 * k;
        settings(1, {150.0});
        path(1, t, x, tp::status_moving);
        vd::at_target_time = true, vd::sim_time = 150.0, vd::deltamin = 1e-3;
        // Passing the size limit raises SIGXFSZ, which by default kills the process; when it is
        // ignored, the write returns an error that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        // The limit is set in the child process of the death test, so other tests can still write
        // larger files.
        setrlimit(RLIMIT_FSIZE, &limit);
        writeparticletrace();
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Error writing to file: t.o.particle_trace.0001.dat");
}

TEST(ResultFiles, Lookups) {
    rt::Array<double> v{0.0, 10.0, 20.0, 30.0};
    struct Case {
        double x;
        int n, k;
    };
    // The result is the first index whose value is not below x: 10.0 gives 2 and 10.5 gives 3. In
    // the last case the search covers two entries, both below 15, and gives the last of them, 2.
    for (const Case& c :
         {Case{5.0, 4, 2}, Case{10.0, 4, 2}, Case{10.5, 4, 3}, Case{30.0, 4, 4}, Case{15.0, 2, 2}})
        EXPECT_EQ(binfindsorted(c.x, c.n, v), c.k) << c.x;
    EXPECT_EQ(csvfield("plain name"), "plain name");
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

TEST(ResultFiles, ExponentFormAgreesWithTheFormatter) {
    // Ties and near ties at the eleventh digit, carries into the exponent, the ends of the range
    // and of its fast part (10^-12 .. 10^30), subnormals.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  9.99999999995,
                                  9.99999999994,
                                  1e-300,
                                  -2.5e300,
                                  4.9e-324,
                                  123456.78901234,
                                  1e100,
                                  1.23456789015,
                                  1.00000000005,
                                  2.00000000005,
                                  9.999999999950001,
                                  9.999999999949999,
                                  99999999999.5,
                                  0.1,
                                  1e-17,
                                  1e-18,
                                  1e37,
                                  1e38,
                                  9.99999999995e36,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  2.2250738585072e-308 / 3.0};
    // With fixed seeds each run tests the same values, so a failure can be repeated. The second
    // state must not be 0, because shifts and exclusive ors would keep it there.
    unsigned x = 12345;
    std::uint64_t bits = 88172645463325252ull;
    for (int k = 0; k < 2000; ++k) {
        x = x * 1103515245u + 12345u;
        const double m = (x % 1000003) / 1000003.0 - 0.5;
        // The exponent runs from -20 to 20, which takes the values below the lower end of the fast
        // part, 10^-12.
        const int e = static_cast<int>(x % 41) - 20;
        values.push_back(m * std::pow(10.0, e));
        // Twelve-digit decimals ending in 5, which a double holds only near.
        values.push_back((static_cast<double>(x % 100000000000u) * 10.0 + 5.0) * std::pow(10.0, e - 11));
        // Any bit pattern that is a finite number.
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double v = 0.0;
        // Copying the bytes reads the bit pattern as a double without breaking the aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    // Exact ties: twelve-digit integers ending in 5 and odd multiples of powers of one half.
    for (double v : {100000000005.0, 123456789015.0, 999999999995.0, 100000000015.0}) values.push_back(v);
    // For m = 1 and k = 16 the value is 1.52587890625E-5, whose twelve digits lie exactly between
    // two eleven-digit numbers.
    for (int k = 1; k <= 60; ++k)
        for (int m : {1, 3, 5, 7, 9, 11, 13, 15}) values.push_back(std::ldexp(m, -k));
    // Ties with a fraction: an integer of 12 - m digits plus an odd multiple of 2^-m has twelve
    // significant digits, the last a 5; and the doubles next to each.
    for (int k = 0; k < 3000; ++k) {
        x = x * 1103515245u + 12345u;
        const int m = 1 + static_cast<int>(x % 11);
        const double low = std::pow(10.0, 11 - m);
        x = x * 1103515245u + 12345u;
        // The integer runs from low to below ten times low and so has 12 - m digits: for m = 3,
        // low is 10^8 and whole has nine digits.
        const double whole = low + std::floor((x % 1000000007u) / 1000000007.0 * 9.0 * low);
        // Twice a number, taken modulo 2^m, is even and below 2^m, so adding 1 gives an odd
        // numerator and a fraction under 1. With m = 3 that is 1/8, 3/8, 5/8 or 7/8, three
        // decimals ending in 5. The sum needs fewer than 53 bits and is held exactly.
        const double tie = whole + std::ldexp(static_cast<double>(2 * (x % 1024u) % (1u << m) + 1), -m);
        // The neighbours lie just below and just above the tie and must round down and up,
        // whatever the rule for the tie itself.
        for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) values.push_back(v);
    }
    // Each power of ten, the largest value rounding below it, and their neighbours.
    for (int e = -324; e <= 308; ++e) {
        // Near c, rounding to eleven digits carries: 9.99999999995 goes to 10, so the mantissa
        // becomes 1.0000000000 and the exponent rises by one.
        const double p = std::pow(10.0, e), c = 9.99999999995 * std::pow(10.0, e - 1);
        // The values go in negated, so the sign is tried at each exponent as well.
        for (double v : {p, c})
            if (std::isfinite(v))
                for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)}) values.push_back(-w);
    }
    // The library formatter is the reference: width 20, ten decimals, three exponent digits. The
    // string is new for each value because appendes20 adds to what is there.
    for (double v : values) {
        std::string s;
        appendes20(s, v);
        EXPECT_EQ(s, rt::fmt("(es20.10e3)", v)) << v;
    }
}

}  // namespace
}  // namespace tnw
