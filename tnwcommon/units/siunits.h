// The dimension of a physical quantity as five exponents (mass, length, time, temperature, amount
// of substance), with the named base and derived dimensions and the arithmetic on them. The unit
// system converts SI values of a dimension into model units.
#pragma once

namespace tnw::siunitsmod {

struct SIUnit {
    double mass = 0.0;         // exponent of mass (kg)
    double length = 0.0;       // exponent of length (m)
    double time = 0.0;         // exponent of time (s)
    double temperature = 0.0;  // exponent of temperature (K)
    double amount = 0.0;       // exponent of amount of substance (mol)

    constexpr bool operator==(const SIUnit&) const = default;
};

inline constexpr SIUnit kg{1, 0, 0, 0, 0};
inline constexpr SIUnit meter{0, 1, 0, 0, 0};
inline constexpr SIUnit sec{0, 0, 1, 0, 0};
inline constexpr SIUnit kelvin{0, 0, 0, 1, 0};
// A degree Celsius has the temperature dimension.
inline constexpr SIUnit dgc{0, 0, 0, 1, 0};
inline constexpr SIUnit mol{0, 0, 0, 0, 1};
inline constexpr SIUnit joule{1, 2, -2, 0, 0};
inline constexpr SIUnit newton{1, 1, -2, 0, 0};
inline constexpr SIUnit watt{1, 2, -3, 0, 0};
inline constexpr SIUnit pascal{1, -1, -2, 0, 0};
// Dimensionless.
inline constexpr SIUnit one{0, 0, 0, 0, 0};

// Dimension of a product: exponents added.
constexpr SIUnit multiply(const SIUnit& a, const SIUnit& b) {
    return {a.mass + b.mass, a.length + b.length, a.time + b.time, a.temperature + b.temperature,
            a.amount + b.amount};
}
// Dimension of a quotient: the exponents of b subtracted from those of a.
constexpr SIUnit divide(const SIUnit& a, const SIUnit& b) {
    return {a.mass - b.mass, a.length - b.length, a.time - b.time, a.temperature - b.temperature,
            a.amount - b.amount};
}
// Dimension of a power: every exponent multiplied by p.
constexpr SIUnit power_real_dr(const SIUnit& a, double p) {
    return {a.mass * p, a.length * p, a.time * p, a.temperature * p, a.amount * p};
}
constexpr SIUnit power_int(const SIUnit& a, int n) {
    return power_real_dr(a, static_cast<double>(n));
}
constexpr SIUnit power_real(const SIUnit& a, float p) {
    return power_real_dr(a, static_cast<double>(p));
}

constexpr SIUnit operator*(const SIUnit& a, const SIUnit& b) {
    return multiply(a, b);
}
constexpr SIUnit operator/(const SIUnit& a, const SIUnit& b) {
    return divide(a, b);
}

}  // namespace tnw::siunitsmod
