/*
 * Exercises sets of item numbers packed 32 to a word, where item i, counted from 1, is bit (i - 1)
 * mod 32 of word (i - 1) / 32 + 1. Most tests start from zeroed words, change them through the
 * module, and read them back as raw words or through its queries and conversions. The last test
 * mirrors random operations in a plain flag array and compares the two.
 */
#include "tnwcommon/bitarray/bitarraymod.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rt/array.h"

namespace bam = tnw::bitarraymod;
using tnw::rt::Array;

namespace {

// Here n counts words, not items, so words(2) is an empty set with room for items 1 to 64.
Array<std::int32_t> words(int n) {
    Array<std::int32_t> a(n);
    a.fill(0);
    return a;
}

}  // namespace

TEST(BitArray, SizeIsCeilingOfItemsOverWordBits) {
    struct Case {
        int n, words;
    };
    // 524288 words hold 16777216 items, so one more item needs another word; single precision
    // could not tell those two item counts apart. At the largest int, adding 31 before dividing
    // would overflow.
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{32, 1}, Case{33, 2},
                         Case{16777217, 524289}, Case{2147483647, 67108864}}) {
        EXPECT_EQ(bam::bitarraysize(c.n), c.words) << "n = " << c.n;
    }
}

TEST(BitArray, ItemsMapOntoWordsLowestBitFirst) {
    auto b = words(2);
    bam::bitarrayset2(b, 1);
    EXPECT_EQ(b(1), 1);
    EXPECT_EQ(b(2), 0);
    bam::bitarrayreset(b);
    bam::bitarrayset2(b, 32);
    EXPECT_LT(b(1), 0);  // the highest bit alone makes the word negative
    EXPECT_EQ(static_cast<std::uint32_t>(b(1)), 0x80000000u);
    bam::bitarrayreset(b);
    // Item 33 has zero-based index 32 = 1 * 32 + 0, hence bit 0 of the second word.
    bam::bitarrayset2(b, 33);
    EXPECT_EQ(b(1), 0);
    EXPECT_EQ(b(2), 1);
    EXPECT_TRUE(bam::bitarraytest(b, 33));
    EXPECT_FALSE(bam::bitarraytest(b, 1));
    bam::bitarrayclear(b, 33);
    EXPECT_EQ(b(2), 0);
}

TEST(BitArray, WholeSetOperationsCoverEveryWord) {
    auto b = words(bam::bitarraysize(40));
    EXPECT_EQ(bam::bitarraynumbits(b), 64);
    bam::bitarrayset1(b);
    EXPECT_EQ(bam::bitarraycount(b), 64);  // bits above 40 belong to the set as well
    EXPECT_TRUE(bam::bitarraytest(b, 64));
    // Clearing the first and last items of the 64 leaves 62, so both ends are reachable.
    bam::bitarrayclear(b, 64);
    bam::bitarrayclear(b, 1);
    EXPECT_EQ(bam::bitarraycount(b), 62);
    bam::bitarrayreset(b);
    EXPECT_EQ(bam::bitarraycount(b), 0);
    Array<std::int32_t> none;
    EXPECT_EQ(bam::bitarraynumbits(none), 0);
    EXPECT_EQ(bam::bitarraycount(none), 0);
}

TEST(BitArray, ConversionsAddToTheSetAndIgnoreOutOfRangeEntries) {
    auto b = words(2);
    bam::bitarrayset2(b, 7);
    std::vector<bool> mask(10, false);
    mask[1] = mask[9] = true;  // items 2 and 10
    bam::bitarrayfrommask(mask, b);
    // 0 and -3 lie below the range and 65 above the 64 bits, so they are skipped; the repeated 40
    // sets one bit.
    Array<std::int32_t> list{0, -3, 65, 40, 40};
    bam::bitarrayfromindexlist(list, b);

    // The -1 filler shows that entries past the returned count stay unwritten.
    std::vector<std::int32_t> out(10, -1);
    int n = -1;
    bam::bitarraytoindexlist(b, std::span<std::int32_t>(out), n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<std::int32_t>(out.begin(), out.begin() + 4),
              (std::vector<std::int32_t>{2, 7, 10, 40}));
    EXPECT_EQ(out[4], -1);

    // A list shorter than the set keeps the lowest items.
    Array<std::int32_t> three(3);
    bam::bitarraytoindexlist(b, three, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(three(3), 10);

    // A mask longer than the set keeps its tail.
    std::vector<bool> longmask(70, true);
    bam::bitarraytomask(b, longmask);
    for (int i = 1; i <= 64; ++i) EXPECT_EQ(longmask[i - 1], i == 2 || i == 7 || i == 10 || i == 40) << i;
    for (int i = 65; i <= 70; ++i) EXPECT_TRUE(longmask[i - 1]);

    // The model's logical arrays convert the same way.
    Array<std::uint8_t> m(3);
    // Item 3 is bit 2, so the word becomes 4.
    m(3) = 1;
    auto c = words(1);
    bam::bitarrayfrommask(m, c);
    EXPECT_EQ(c(1), 4);
    // Filling with ones first proves that absent items are written as false, not just left alone.
    m.fill(1);
    bam::bitarraytomask(c, m);
    EXPECT_FALSE(m(1));
    EXPECT_TRUE(m(3));
}

TEST(BitArray, StridedSectionIsASetOfItsOwn) {
    // Words 1, 3, 5 of a six-word array form one three-word set; the others stay untouched.
    Array<std::int32_t> a(6);
    a.fill(0);
    // Three words at stride 2: item 33 lands in a(3), and item 96 is the top bit of a(5), making
    // it negative.
    bam::BitWords s(a.data(), 3, 2);
    bam::bitarrayset2(s, 1);
    bam::bitarrayset2(s, 33);
    bam::bitarrayset2(s, 96);
    EXPECT_EQ(a(1), 1);
    EXPECT_EQ(a(3), 1);
    EXPECT_LT(a(5), 0);
    EXPECT_EQ(a(2) | a(4) | a(6), 0);
    EXPECT_EQ(bam::bitarraycount(s), 3);
    bam::bitarrayset1(s);
    EXPECT_EQ(a(2) | a(4) | a(6), 0);
}

TEST(BitArray, AgreesWithAPlainFlagArrayOnRandomOperations) {
    const int n = 1000;
    // 1000 items take 32 words, or 1024 bits. Only items up to n are ever set, so a list of n
    // entries has room for the whole set.
    auto b = words(bam::bitarraysize(n));
    std::vector<bool> ref(static_cast<std::size_t>(n), false);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> item(1, n), op(0, 2);
    for (int k = 0; k < 20000; ++k) {
        const int i = item(rng);
        switch (op(rng)) {
            case 0:
                bam::bitarrayset2(b, i);
                ref[i - 1] = true;
                break;
            case 1:
                bam::bitarrayclear(b, i);
                ref[i - 1] = false;
                break;
            default:
                ASSERT_EQ(bam::bitarraytest(b, i), ref[i - 1]) << "item " << i;
        }
    }
    std::vector<std::int32_t> list(static_cast<std::size_t>(n));
    int cnt = 0;
    bam::bitarraytoindexlist(b, std::span<std::int32_t>(list), cnt);
    EXPECT_EQ(cnt, bam::bitarraycount(b));
    std::vector<bool> back(static_cast<std::size_t>(n), false);
    for (int k = 0; k < cnt; ++k) back[list[k] - 1] = true;
    EXPECT_EQ(back, ref);
}
