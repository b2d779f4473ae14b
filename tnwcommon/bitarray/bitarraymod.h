// Sets of flags over items numbered 1..n (nodes, elements) kept one bit per item in a plain array
// of 32-bit words that the caller owns. Item i is bit (i - 1) mod 32 of word (i - 1) / 32 + 1,
// bit 0 being the least significant; the words are counted from the first element passed, so a
// section of a larger array (also a strided one) is a bit set of its own.
//
// Set, clear and test are constant-time, check no bounds and allocate nothing: they run inside
// element and node loops. A set has no lock; threads may test one set while none changes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "rt/array.h"

namespace tnw::bitarraymod {

// The caller's word array as seen by the operations: n words, stride elements apart.
struct BitWords {
    std::int32_t* p = nullptr;
    std::int64_t n = 0;
    std::int64_t stride = 1;

    BitWords() = default;
    BitWords(std::int32_t* first, std::int64_t count, std::int64_t step = 1)
        : p(first), n(count), stride(step) {}
    BitWords(rt::Array<std::int32_t>& a) : p(a.data()), n(a.size()) {}
    BitWords(std::span<std::int32_t> s) : p(s.data()), n(static_cast<std::int64_t>(s.size())) {}
    BitWords(std::vector<std::int32_t>& v) : p(v.data()), n(static_cast<std::int64_t>(v.size())) {}

    std::int32_t& word(std::int64_t k) const { return p[k * stride]; }  // k from 0
};

// The same for operations that only read.
struct ConstBitWords {
    const std::int32_t* p = nullptr;
    std::int64_t n = 0;
    std::int64_t stride = 1;

    ConstBitWords() = default;
    ConstBitWords(const std::int32_t* first, std::int64_t count, std::int64_t step = 1)
        : p(first), n(count), stride(step) {}
    ConstBitWords(const rt::Array<std::int32_t>& a) : p(a.data()), n(a.size()) {}
    ConstBitWords(std::span<const std::int32_t> s) : p(s.data()), n(static_cast<std::int64_t>(s.size())) {}
    ConstBitWords(const std::vector<std::int32_t>& v) : p(v.data()), n(static_cast<std::int64_t>(v.size())) {}
    ConstBitWords(const BitWords& b) : p(b.p), n(b.n), stride(b.stride) {}

    std::int32_t word(std::int64_t k) const { return p[k * stride]; }
};

// Number of words for n items: ceiling(n / 32), 0 for n <= 0.
inline int bitarraysize(int n) {
    return n <= 0 ? 0 : static_cast<int>((static_cast<std::int64_t>(n) + 31) / 32);
}

// Number of items the set can hold: 32 times its number of words.
inline int bitarraynumbits(ConstBitWords bits) {
    return static_cast<int>(32 * bits.n);
}

// Clears every item.
void bitarrayreset(BitWords bits);
// Sets every item (every word all ones).
void bitarrayset1(BitWords bits);

// Sets item i (1..32 x words).
inline void bitarrayset2(BitWords bits, int i) {
    const std::uint32_t k = static_cast<std::uint32_t>(i - 1);
    std::int32_t& w = bits.word(k >> 5);
    w = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) | (1u << (k & 31u)));
}

// Clears item i.
inline void bitarrayclear(BitWords bits, int i) {
    const std::uint32_t k = static_cast<std::uint32_t>(i - 1);
    std::int32_t& w = bits.word(k >> 5);
    w = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) & ~(1u << (k & 31u)));
}

// True when item i is set.
inline bool bitarraytest(ConstBitWords bits, int i) {
    const std::uint32_t k = static_cast<std::uint32_t>(i - 1);
    return ((static_cast<std::uint32_t>(bits.word(k >> 5)) >> (k & 31u)) & 1u) != 0;
}

// Number of set items over all words, bits above n included.
int bitarraycount(ConstBitWords bits);

// Sets item i for every true mask(i), i = 1..min(size of mask, numbits); other items keep their
// state (reset first to replace a set). A mask is any container of logicals indexed from 0 by
// operator[] with a size(): std::vector<bool>, a span, a std::array.
template <class Mask>
void bitarrayfrommask(const Mask& mask, BitWords bits) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(mask.size()), 32 * bits.n);
    for (std::int64_t i = 1; i <= n; ++i)
        if (mask[static_cast<std::size_t>(i - 1)]) bitarrayset2(bits, static_cast<int>(i));
}

// mask(i) = test(bits, i) for i = 1..min(size of mask, numbits); later entries are left alone.
template <class Mask>
void bitarraytomask(ConstBitWords bits, Mask&& mask) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(mask.size()), 32 * bits.n);
    for (std::int64_t i = 1; i <= n; ++i)
        mask[static_cast<std::size_t>(i - 1)] = bitarraytest(bits, static_cast<int>(i));
}

// The same for the model's logical arrays (one byte per logical), mask(lbound) standing for item 1.
template <class T>
void bitarrayfrommask(const rt::Array<T>& mask, BitWords bits) {
    bitarrayfrommask(mask.vec(), bits);
}
template <class T>
void bitarraytomask(ConstBitWords bits, rt::Array<T>& mask) {
    bitarraytomask(bits, mask.vec());
}

// Sets item v for every list entry v in 1..numbits; other entries are ignored and other items keep
// their state.
void bitarrayfromindexlist(std::span<const std::int32_t> list, BitWords bits);
inline void bitarrayfromindexlist(const rt::Array<std::int32_t>& list, BitWords bits) {
    bitarrayfromindexlist(std::span<const std::int32_t>(list.data(), static_cast<std::size_t>(list.size())),
                          bits);
}

// Stores the set items in increasing order into list(1..n), at most as many as the list holds
// (the lowest are kept); n counts the entries written.
void bitarraytoindexlist(ConstBitWords bits, std::span<std::int32_t> list, int& n);
inline void bitarraytoindexlist(ConstBitWords bits, rt::Array<std::int32_t>& list, int& n) {
    bitarraytoindexlist(bits, std::span<std::int32_t>(list.data(), static_cast<std::size_t>(list.size())), n);
}

}  // namespace tnw::bitarraymod
