// The ten unit-system codes, their names, the conversion factors and the serialised form.

#include "tnwcommon/units/unitsystem.h"

#include <cmath>

#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"

namespace tnw::unitsystemmod {

namespace {

// Relies on the codes being contiguous, with these two constants as the lowest and highest.
bool known(int c) {
    return c >= kilogram_meter_second && c <= kilogram_centimeter_year;
}

// Seconds per model time unit, by code; 1 for the systems in seconds.
double seconds_per_time_unit(int c) {
    // Cases go by name because hour and day swap places between the two families: codes 2 and 3
    // are hour and day, 7 and 8 are day and hour. Arithmetic such as code - 5 would mix them up.
    switch (c) {
        case kilogram_meter_minute:
        case kilogram_centimeter_minute:
            return 60.0;
        case kilogram_meter_hour:
        case kilogram_centimeter_hour:
            return 3600.0;
        case kilogram_meter_day:
        case kilogram_centimeter_day:
            return 86400.0;
        case kilogram_meter_year:
        case kilogram_centimeter_year:
            // A year of 365 days: 365 * 86400 s.
            return 3.1536e7;
        default:
            return 1.0;
    }
}

}  // namespace

void UnitSystem::init(int c) {
    *this = UnitSystem{};
    // The object has already been reset at this point, so a rejected code is never stored.
    if (!known(c)) input_error("UnitSystem: initialization failed: unknown unit system");
    code = c;
}

std::string UnitSystem::tostring() const {
    switch (code) {
        case kilogram_meter_second:
            return "kilogram-meter-second";
        case kilogram_meter_minute:
            return "kilogram-meter-minute";
        case kilogram_meter_hour:
            return "kilogram-meter-hour";
        case kilogram_meter_day:
            return "kilogram-meter-day";
        case kilogram_meter_year:
            return "kilogram-meter-year";
        case kilogram_centimeter_second:
            return "kilogram-centimeter-second";
        case kilogram_centimeter_minute:
            return "kilogram-centimeter-minute";
        case kilogram_centimeter_day:
            return "kilogram-centimeter-day";
        case kilogram_centimeter_hour:
            return "kilogram-centimeter-hour";
        case kilogram_centimeter_year:
            return "kilogram-centimeter-year";
        default:
            input_error("UnitSystem: conversion to string failed: unknown unit system");
    }
}

// A longer time unit makes the number of a duration smaller, hence the negated time exponent. For
// a velocity (length 1, time -1) in kilogram-meter-day the factor is 86400^1, so 1e-5 m/s becomes
// 0.864 m/d; in kilogram-centimeter-day it is 100 * 86400, giving 86.4 cm/d. The range tests
// depend on the numeric order of the codes.
double UnitSystem::conversionfactor(const siunitsmod::SIUnit& dims) const {
    // Mass, temperature and amount are SI in every system; only length and time convert.
    if (code >= kilogram_meter_minute && code <= kilogram_meter_year)
        return std::pow(seconds_per_time_unit(code), -dims.time);
    if (code == kilogram_centimeter_second) return std::pow(100.0, dims.length);
    if (code >= kilogram_centimeter_minute && code <= kilogram_centimeter_year)
        return std::pow(100.0, dims.length) * std::pow(seconds_per_time_unit(code), -dims.time);
    return 1.0;
}

// Works in place and in one direction, from SI to model units; a second call on the same value
// would scale it again.
void UnitSystem::convert(double& value, const siunitsmod::SIUnit& dims) const {
    if (code == kilogram_meter_second) return;
    value *= conversionfactor(dims);
}

void UnitSystem::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined) fatalerror("UnitSystem: serialize failed: unassociated file unit");
    // Written with a fixed 32-bit width, which deserialize reads back into the same type.
    write_record(unit, form, static_cast<std::int32_t>(code));
}

void UnitSystem::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined) fatalerror("UnitSystem: deserialize failed: unassociated file unit");
    std::int32_t c = 0;
    int st = 0;
    if (form == FileForm::unformatted) {
        rt::RecordReader r(unit, &st);
        // A record too short for the code must not pass as code 0, the starting value of c. If the
        // reader reports no status of its own, end_of_record is used, so st is nonzero either way.
        if (st == 0 && !r.get(c)) st = r.status() != 0 ? r.status() : rt::iostat::end_of_record;
    } else {
        st = rt::read_list(unit, c);
    }
    if (st != 0) fatalerrorstat(st, "UnitSystem: deserialize failed: cannot read the unit system code");
    // Going through init applies the same range check to a code from a file as to one set by the
    // program.
    init(c);
}

}  // namespace tnw::unitsystemmod
