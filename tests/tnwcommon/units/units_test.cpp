/*
 * Tests conversion from SI to ten unit systems, the printing of unit expressions, and the saving
 * and reading of a system code. A UnitSystem object yields numeric factors, while setbaseunits and
 * the temperature switches change symbols shared by the whole process, which parseunits and
 * getderivedunit then print. The fixture therefore resets those symbols around each test, and one
 * table of systems drives both the factor and the symbol checks. Failures that end the process are
 * run as exit tests.
 */
#include "rt/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "rt/records.h"
#include "support/tempdir.h"
#include "tnwcommon/units/tnwunits.h"

namespace {

using namespace tnw::tnwunitsmod;
namespace rt = tnw::rt;

// A message as a death-test pattern matched literally.
std::string literal(const std::string& s) {
    std::string r;
    for (char c : s) {
        // Metacharacters get a backslash, so "a.b" becomes "a\.b" and its dot no longer matches
        // any character.
        if (std::strchr("\\^$.|?*+()[]{}", c)) r += '\\';
        r += c;
    }
    return r;
}

// Every test starts from the SI symbols whatever ran before it in this process.
class Units : public ::testing::Test {
  protected:
    void SetUp() override {
        setbaseunits(0);
        settempunitstok();
    }
    void TearDown() override { SetUp(); }
};

struct SystemCase {
    int code;
    const char* name;
    const char* length;
    const char* time;
    double cm;       // model length units per metre
    double seconds;  // seconds per model time unit
};

// Rows are keyed by their constants, so their order does not matter. A year is 365 days of 86400
// s, which gives 3.1536e7 s.
const SystemCase kSystems[] = {
    {kilogram_meter_second, "kilogram-meter-second", "m", "s", 1, 1},
    {kilogram_meter_minute, "kilogram-meter-minute", "m", "min", 1, 60},
    {kilogram_meter_hour, "kilogram-meter-hour", "m", "h", 1, 3600},
    {kilogram_meter_day, "kilogram-meter-day", "m", "d", 1, 86400},
    {kilogram_meter_year, "kilogram-meter-year", "m", "y", 1, 3.1536e7},
    {kilogram_centimeter_second, "kilogram-centimeter-second", "cm", "s", 100, 1},
    {kilogram_centimeter_minute, "kilogram-centimeter-minute", "cm", "min", 100, 60},
    {kilogram_centimeter_day, "kilogram-centimeter-day", "cm", "d", 100, 86400},
    {kilogram_centimeter_hour, "kilogram-centimeter-hour", "cm", "h", 100, 3600},
    {kilogram_centimeter_year, "kilogram-centimeter-year", "cm", "y", 100, 3.1536e7},
};

TEST_F(Units, EverySystemHasItsNameSymbolsAndFactors) {
    for (const SystemCase& c : kSystems) {
        SCOPED_TRACE(c.name);
        UnitSystem u;
        u.init(c.code);
        EXPECT_EQ(u.handle(), c.code);
        EXPECT_EQ(u.tostring(), c.name);
        EXPECT_TRUE(u == c.code);
        EXPECT_TRUE(u != c.code + 1);

        // A velocity, a flux per area and a diffusivity carry length and time; mass, temperature
        // and amount never convert.
        EXPECT_DOUBLE_EQ(u.conversionfactor(meter / sec), c.cm * c.seconds);
        // The factor is cm to the length exponent times seconds to the negated time exponent. For
        // centimetres and days a volume rate gives 100^3 * 86400 = 8.64e10.
        EXPECT_DOUBLE_EQ(u.conversionfactor(power_int(meter, 3) / sec), std::pow(c.cm, 3) * c.seconds);
        EXPECT_DOUBLE_EQ(u.conversionfactor(power_int(meter, 2) / sec), c.cm * c.cm * c.seconds);
        EXPECT_EQ(u.conversionfactor(kg), 1.0);
        EXPECT_EQ(u.conversionfactor(kelvin * mol / kg), 1.0);
        EXPECT_EQ(u.conversionfactor(one), 1.0);
        double v = 2.5;
        u.convert(v, meter / sec);
        EXPECT_DOUBLE_EQ(v, 2.5 * c.cm * c.seconds);

        setbaseunits(c.code);
        const std::string l = c.length;
        const std::string t = c.time;
        EXPECT_EQ(parseunits("L^3 * T^-1"), "(" + l + "^3 " + t + "^-1)");
        EXPECT_EQ(parseunits("L*T"), "(" + l + " " + t + ")");
        EXPECT_EQ(parseunits("M * L^-3"), "(kg " + l + "^-3)");
    }
}

TEST_F(Units, ConversionFactorsOfTheWorkedExamples) {
    // Pascal is kg m^-1 s^-2, so centimetres give 100^-1 = 0.01 and days 86400^2 = 7.46496e9. Watt
    // is kg m^2 s^-3, so centimetres and years give 100^2 * 3.1536e7^3. The root of a metre gives
    // 100^0.5 = 10.
    struct Case {
        int code;
        tnw::siunitsmod::SIUnit dims;
        double factor;
    } cases[] = {
        {kilogram_centimeter_second, pascal, 0.01},
        {kilogram_meter_day, pascal, 7.46496e9},
        {kilogram_centimeter_year, watt, 3.1363160518656e26},
        // A fractional exponent uses the real power.
        {kilogram_centimeter_second, power_real_dr(meter, 0.5), 10.0},
        {kilogram_meter_hour, power_real(sec, -1.5f), std::pow(3600.0, 1.5)},
        // Day then hour in the centimetre systems, hour then day in the metre systems.
        {kilogram_centimeter_day, one / sec, 86400.0},
        {kilogram_centimeter_hour, one / sec, 3600.0},
        {kilogram_meter_hour, one / sec, 3600.0},
        {kilogram_meter_day, one / sec, 86400.0},
    };
    for (const Case& c : cases) {
        UnitSystem u;
        u.init(c.code);
        EXPECT_DOUBLE_EQ(u.conversionfactor(c.dims), c.factor) << "code " << c.code;
    }
}

TEST_F(Units, SystemZeroLeavesValuesUntouched) {
    UnitSystem u;
    u.init(kilogram_meter_second);
    for (double x : {0.1, -0.0, 1e-310, 3.0e300}) {
        double v = x;
        u.convert(v, power_int(meter, 7) / sec);
        // Comparing bits catches a lost sign on -0.0, which == would accept as equal to 0.0.
        EXPECT_EQ(std::memcmp(&v, &x, sizeof v), 0);
    }
    // Codes outside 1-9 convert by 1 as well.
    u.code = 42;
    // init ends the process on an unknown code, so the field is set directly. Watt has length and
    // time exponents, so a system other than metre and second would give another factor.
    EXPECT_EQ(u.conversionfactor(watt), 1.0);
}

TEST_F(Units, DimensionArithmetic) {
    // Exponents are stored with kg, m and s first. Multiplying adds them, dividing subtracts them
    // and a power scales them: pascal {1, -1, -2, 0, 0} to the power -0.5 is {-0.5, 0.5, 1, 0, 0}.
    EXPECT_EQ(multiply(kg, meter), (tnw::siunitsmod::SIUnit{1, 1, 0, 0, 0}));
    EXPECT_EQ(divide(joule, sec), watt);
    EXPECT_EQ(divide(newton, power_int(meter, 2)), pascal);
    EXPECT_EQ(power_real_dr(pascal, -0.5), (tnw::siunitsmod::SIUnit{-0.5, 0.5, 1, 0, 0}));
    EXPECT_EQ(dgc, kelvin);
}

TEST_F(Units, UnitTextsInSystemThree) {
    setbaseunits(kilogram_meter_day);
    // Factors are split at the stars, blanks are dropped and an empty factor, as in "L**T", is
    // skipped. Only a single letter is translated, so "Nc" passes through, and a backslash keeps
    // the letter itself.
    struct Case {
        const char* in;
        // Exponents stay as written text, hence "2.50", but 1 or a missing one is not printed. A
        // zero exponent leaves the expression dimensionless, "(-)", while blank input gives an
        // empty string without parentheses.
        const char* out;
    } cases[] = {
        {"L^3 * T^-1", "(m^3 d^-1)"},
        {"M * L^-3", "(kg m^-3)"},
        {"L", "(m)"},
        {"L^1", "(m)"},
        {"L^0", "(-)"},
        {"L^2.50", "(m^2.50)"},
        {"Nc * L^-3", "(Nc m^-3)"},
        {"N*M^-1", "(mol kg^-1)"},
        {"K", "(K)"},
        {"\\K", "(K)"},
        {"\\L * L", "(L m)"},
        {"L^", "(m)"},
        {"L**T", "(m d)"},
        {"1", "(-)"},
        {" 1 ", "(-)"},
        {"\t L \t* T^-1 ", "(m d^-1)"},
        {"", ""},
        {" \t  ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parseunits(c.in), c.out) << "input \"" << c.in << "\"";
}

TEST_F(Units, CelsiusStaysUntilKelvinIsAskedFor) {
    EXPECT_EQ(parseunits("K"), "(K)");
    settempunitstoc();
    EXPECT_EQ(tnw::unitsparsermod::tempbase, "deg C");
    EXPECT_EQ(parseunits("K"), "(deg C)");
    EXPECT_EQ(parseunits("K * T^-1"), "(deg C s^-1)");
    // The backslash bypasses the symbol lookup, so this K ignores the Celsius setting.
    EXPECT_EQ(parseunits("\\K"), "(K)");
    settempunitstok();
    EXPECT_EQ(parseunits("K"), "(K)");
}

TEST_F(Units, DerivedUnitOfOneLetter) {
    // Before setbaseunits the symbols are the SI ones.
    struct Case {
        // Letters match in either case and trailing blanks are trimmed. The backslash is removed
        // before t and N but kept before x, which stands for no base unit.
        const char* in;
        const char* out;
    } cases[] = {
        {"L", "m"},   {"l", "m"},   {"M", "kg"},    {"m", "kg"},    {"T", "s"},    {"t", "s"},
        {"K", "K"},   {"k", "K"},   {"N", "mol"},   {"n", "mol"},   {"L   ", "m"}, {"x", "x"},
        {"\\t", "t"}, {"\\N", "N"}, {"\\x", "\\x"}, {"Nc  ", "Nc"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(getderivedunit(c.in), c.out) << "input \"" << c.in << "\"";
}

TEST_F(Units, SerialisedCodeRoundTripsInBothForms) {
    tnw::testing::TempDir dir;
    for (rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        rt::OpenOptions o;
        o.status = rt::OpenStatus::replace;
        o.form = form;
        ASSERT_EQ(rt::open(31, "units.dat", o), 0);
        // Two different codes are written so that reading shows that each call takes one record,
        // in the written order.
        UnitSystem a;
        a.init(kilogram_centimeter_hour);
        a.serialize(31);
        UnitSystem b;
        b.init(kilogram_meter_year);
        b.serialize(31);
        rt::close(31);

        o.status = rt::OpenStatus::old;
        ASSERT_EQ(rt::open(31, "units.dat", o), 0);
        UnitSystem r;
        r.deserialize(31);
        EXPECT_EQ(r.handle(), kilogram_centimeter_hour);
        r.deserialize(31);
        EXPECT_EQ(r.handle(), kilogram_meter_year);
        rt::close(31);
        if (form == rt::Form::unformatted) {
            // One record of one 4-byte integer each: marker, code, marker.
            EXPECT_EQ(std::filesystem::file_size(dir.path() / "units.dat"), 2u * 12u);
        }
    }
}

using UnitsDeath = Units;

TEST_F(UnitsDeath, FailuresStopWithTheirMessages) {
    UnitSystem u;
    // The statement runs in a child process, so the exit neither ends this test nor changes u
    // here.
    EXPECT_EXIT(u.init(10), ::testing::ExitedWithCode(1),
                literal("UnitSystem: initialization failed: unknown unit system"));
    EXPECT_EXIT(u.init(-1), ::testing::ExitedWithCode(1), "INPUT ERROR");
    u.code = 12;
    EXPECT_EXIT(u.tostring(), ::testing::ExitedWithCode(1),
                literal("UnitSystem: conversion to string failed: unknown unit system"));
    // The bracketed pattern allows any text, line breaks included, between the heading and the
    // message.
    EXPECT_EXIT(setbaseunits(10), ::testing::ExitedWithCode(1),
                "FATAL ERROR(.|\n)*" + literal("setBaseUnits: unknown unit system"));
    EXPECT_EXIT(u.serialize(77), ::testing::ExitedWithCode(1),
                "FATAL ERROR(.|\n)*" + literal("UnitSystem: serialize failed: unassociated file unit"));
    EXPECT_EXIT(u.deserialize(77), ::testing::ExitedWithCode(1),
                "FATAL ERROR(.|\n)*" + literal("UnitSystem: deserialize failed: unassociated file unit"));
}

TEST_F(UnitsDeath, UnknownCodeReadFromAFileFailsAsInitialisation) {
    tnw::testing::TempDir dir;
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    o.form = rt::Form::unformatted;
    ASSERT_EQ(rt::open(31, "bad.dat", o), 0);
    rt::RecordWriter(31).put(std::int32_t{12}).end();
    rt::close(31);
    o.status = rt::OpenStatus::old;
    ASSERT_EQ(rt::open(31, "bad.dat", o), 0);
    UnitSystem u;
    EXPECT_EXIT(u.deserialize(31), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*" + literal("UnitSystem: initialization failed: unknown unit system"));
    // The exit happened in the child, so unit 31 is still open in this process.
    rt::close(31);
}

}  // namespace
