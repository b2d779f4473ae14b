// Setting, clearing, testing and counting the flags of a bit set over items 1..n.

#include "tnwcommon/bitarray/bitarraymod.h"

#include <bit>

namespace tnw::bitarraymod {

void bitarrayreset(BitWords bits) {
    for (std::int64_t k = 0; k < bits.n; ++k) bits.word(k) = 0;
}

void bitarrayset1(BitWords bits) {
    for (std::int64_t k = 0; k < bits.n; ++k) bits.word(k) = -1;
}

int bitarraycount(ConstBitWords bits) {
    int c = 0;
    for (std::int64_t k = 0; k < bits.n; ++k) c += std::popcount(static_cast<std::uint32_t>(bits.word(k)));
    return c;
}

void bitarrayfromindexlist(std::span<const std::int32_t> list, BitWords bits) {
    const std::int64_t nb = 32 * bits.n;
    for (std::int32_t v : list)
        if (v >= 1 && v <= nb) bitarrayset2(bits, v);
}

void bitarraytoindexlist(ConstBitWords bits, std::span<std::int32_t> list, int& n) {
    n = 0;
    const std::int64_t cap = static_cast<std::int64_t>(list.size());
    for (std::int64_t k = 0; k < bits.n && n < cap; ++k) {
        std::uint32_t w = static_cast<std::uint32_t>(bits.word(k));
        // Walk the set bits of the word from the lowest up.
        while (w != 0 && n < cap) {
            const int b = std::countr_zero(w);
            list[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(32 * k + b + 1);
            ++n;
            w &= w - 1;
        }
    }
}

}  // namespace tnw::bitarraymod
