// The model's unit system: one of ten codes stored in the general model file, its name, the
// factor that converts an SI value of a dimension into model units, and its serialised form.
#pragma once

#include <string>

#include "tnwcommon/units/siunits.h"

namespace tnw::unitsystemmod {

// The unit-system codes. In the metre systems the hour (2) comes before the day (3); in the
// centimetre systems the day (7) comes before the hour (8). Stored in model files: never renumber.
inline constexpr int kilogram_meter_second = 0;
inline constexpr int kilogram_meter_minute = 1;
inline constexpr int kilogram_meter_hour = 2;
inline constexpr int kilogram_meter_day = 3;
inline constexpr int kilogram_meter_year = 4;
inline constexpr int kilogram_centimeter_second = 5;
inline constexpr int kilogram_centimeter_minute = 6;
inline constexpr int kilogram_centimeter_day = 7;
inline constexpr int kilogram_centimeter_hour = 8;
inline constexpr int kilogram_centimeter_year = 9;

class UnitSystem {
  public:
    // The unit-system code, 0-9.
    int code = kilogram_meter_second;

    // Resets the object and sets the code; a code outside 0-9 stops the run with an input error.
    void init(int c);
    int handle() const { return code; }
    // The name of the system, e.g. "kilogram-meter-day".
    std::string tostring() const;
    // The factor by which a value in SI units of dimension dims is multiplied to give model units.
    // Only the length and time exponents enter.
    double conversionfactor(const siunitsmod::SIUnit& dims) const;
    // value *= conversionfactor(dims); in SI (code 0) the value is left exactly as it is.
    void convert(double& value, const siunitsmod::SIUnit& dims) const;
    // One record holding the code, on an open sequential unit of either form. deserialize passes
    // the code read through init.
    void serialize(int unit) const;
    void deserialize(int unit);
};

// Comparison of a unit system with a code.
inline bool equalscomp(const UnitSystem& u, int c) {
    return u.code == c;
}
inline bool notequalscomp(const UnitSystem& u, int c) {
    return u.code != c;
}
inline bool operator==(const UnitSystem& u, int c) {
    return equalscomp(u, c);
}
inline bool operator!=(const UnitSystem& u, int c) {
    return notequalscomp(u, c);
}

}  // namespace tnw::unitsystemmod
