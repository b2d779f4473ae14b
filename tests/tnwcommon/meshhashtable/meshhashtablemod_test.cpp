/*
 * Tests a hash table that maps a fixed number of integers to two values, as needed to pair the two
 * elements that share a mesh face. Any ordering of the same numbers reaches the same entry; the
 * first insertion fills the first value and later ones the second, with 0 meaning none yet. Bucket
 * counts come from a fixed table of sizes, and growth must lose no entry. The tests read entries
 * singly through lookup or in iterator order through walk.
 */
#include "tnwcommon/meshhashtable/meshhashtablemod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

namespace mh = tnw::meshhashtablemod;
using Key = std::vector<std::int32_t>;

namespace {

// Starts at -1 so that a miss, which must write 0 to both values, differs from a call that leaves
// them alone.
struct Pair {
    std::int32_t v1 = -1, v2 = -1;
    bool found = false;
};

Pair lookup(const mh::MeshHashTable& t, const Key& k) {
    Pair p;
    p.found = t.get(k, p.v1, p.v2);
    return p;
}

// Every (key, values) of a walk, in walk order, with the bucket of each key.
struct Walked {
    Key key;
    std::int32_t v1, v2;
};
std::vector<Walked> walk(const mh::MeshHashTable& t) {
    std::vector<Walked> out;
    mh::MeshHashIterator it;
    mh::inititerator(it, t);
    // inititerator must come first, and this check guards each step, because asking for an entry
    // past the last one halts the program.
    while (mh::hasnextiterator(it)) {
        // The key buffer gets its full length here; a shorter one would receive only part of the
        // key.
        Walked w{Key(static_cast<std::size_t>(t.keylength())), 0, 0};
        mh::nextiterator(it, t, w.key, w.v1, w.v2);
        out.push_back(w);
    }
    return out;
}

}  // namespace

TEST(MeshHashTable, FacesInAnyOrderMatchTheirTwoElements) {
    mh::MeshHashTable t;
    t.init(4, 10);
    const Key before{4, 2, 9, 7};
    t.insert(before, 10);
    t.insert(Key{7, 9, 2, 4}, 12);
    EXPECT_EQ(before, (Key{4, 2, 9, 7}));  // the caller's key is not reordered
    EXPECT_EQ(t.sz(), 1);
    Pair p = lookup(t, Key{9, 4, 7, 2});
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.v1, 10);
    EXPECT_EQ(p.v2, 12);
    t.insert(Key{2, 4, 7, 9}, 13);  // a third insertion replaces the second value
    EXPECT_EQ(lookup(t, before).v2, 13);

    t.insert(Key{1, 2, 3, 4}, 5);
    p = lookup(t, Key{4, 3, 2, 1});
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.v1, 5);
    // A single insertion leaves the second value at 0, which marks a face with no neighbour.
    EXPECT_EQ(p.v2, 0);

    p = lookup(t, Key{1, 2, 3, 5});
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.v1, 0);
    EXPECT_EQ(p.v2, 0);
    EXPECT_TRUE(t.holds(Key{3, 1, 4, 2}));
    EXPECT_FALSE(t.holds(Key{1, 1, 1, 1}));

    // Only the first key-length entries count.
    EXPECT_TRUE(t.holds(Key{4, 3, 2, 1, 99}));

    mh::MeshHashTable none;
    none.init(4);
    p = lookup(none, before);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.v1 + p.v2, 0);
    // Without init there are no buckets to search, yet the answer must be a plain miss.
    mh::MeshHashTable never;
    EXPECT_FALSE(never.holds(before));
    EXPECT_FALSE(never.erase(before));
}

TEST(MeshHashTable, BuildsTheElementToElementFaceMapOfABlockMesh) {
    // 3 x 2 x 2 unit blocks; faces as four node numbers, interior faces shared by two blocks.
    const int nx = 3, ny = 2, nz = 2;
    // x runs fastest: node (1, 1, 1) is 1 + 1 + 4 * (1 + 3 * 1) = 18, and block (1, 1, 1) is 1 + 1
    // + 3 * (1 + 2 * 1) = 11.
    auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    auto elem = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
    auto faces = [&](int i, int j, int k) {
        // The order of the six faces must match nb below, since both are indexed by s.
        return std::array<Key, 6>{
            Key{node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k)},
            Key{node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)},
            Key{node(i, j, k), node(i + 1, j, k), node(i + 1, j, k + 1), node(i, j, k + 1)},
            Key{node(i, j + 1, k), node(i + 1, j + 1, k), node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)},
            Key{node(i, j, k), node(i, j + 1, k), node(i, j + 1, k + 1), node(i, j, k + 1)},
            Key{node(i + 1, j, k), node(i + 1, j + 1, k), node(i + 1, j + 1, k + 1), node(i + 1, j, k + 1)}};
    };
    mh::MeshHashTable t;
    t.init(4, nx * ny * nz);  // the particle tracker's request: one bucket per element
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                for (const Key& f : faces(i, j, k)) t.insert(f, elem(i, j, k));
    // Shared faces across x, y and z: 8 + 6 + 6 = 20. The 12 blocks insert 72 faces, each shared
    // one twice, which leaves 72 - 20 = 52 keys.
    const int interior = (nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1);
    EXPECT_EQ(t.sz(), 6 * nx * ny * nz - interior);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const auto f = faces(i, j, k);
                // Bottom, top, front, back, left, right neighbours (0 off the mesh).
                const int nb[6] = {k > 0 ? elem(i, j, k - 1) : 0, k < nz - 1 ? elem(i, j, k + 1) : 0,
                                   j > 0 ? elem(i, j - 1, k) : 0, j < ny - 1 ? elem(i, j + 1, k) : 0,
                                   i > 0 ? elem(i - 1, j, k) : 0, i < nx - 1 ? elem(i + 1, j, k) : 0};
                for (int s = 0; s < 6; ++s) {
                    Key rev(f[s].rbegin(), f[s].rend());
                    const Pair p = lookup(t, rev);
                    ASSERT_TRUE(p.found);
                    const int me = elem(i, j, k);
                    // Insertion order decides which slot holds this block, so the neighbour is the
                    // value that is not me; a boundary face has me first and 0 second.
                    const int other = p.v1 == me ? p.v2 : p.v1;
                    EXPECT_TRUE(p.v1 == me || p.v2 == me);
                    EXPECT_EQ(other, nb[s]) << "element " << me << " face " << s;
                }
            }
}

TEST(MeshHashTable, BucketCountsComeFromThePrimeTable) {
    struct Case {
        int request, buckets;
    };
    // The smallest table entry not below the request is taken, with 5 as the minimum: 6 goes to
    // 11, and 1000000 to 1982627.
    for (const Case c :
         {Case{0, 5}, Case{1, 5}, Case{5, 5}, Case{6, 11}, Case{1000000, 1982627}, Case{-7, 5}}) {
        mh::MeshHashTable t;
        t.init(3, c.request);
        EXPECT_EQ(t.bucketcount(), c.buckets) << c.request;
        EXPECT_EQ(t.keylength(), 3);
    }
    mh::MeshHashTable t;
    t.init(0);
    // The default count of 1000003 is no table entry, as the 1982627 chosen for 1000000 shows. A
    // key length of 0 is raised to 1.
    EXPECT_EQ(t.bucketcount(), 1000003);
    EXPECT_EQ(t.keylength(), 1);
    t.init(-2, 3);
    EXPECT_EQ(t.keylength(), 1);
    EXPECT_EQ(t.maxbucketcount(), 2147483647);
    EXPECT_FLOAT_EQ(t.maxloadfactor(), 0.75f);
    EXPECT_EQ(mh::getprimebucketcount(1164186217), 1164186217);
    // Past 1164186217 the one step left is 2^31 - 1, the largest signed 32-bit value; a 64-bit
    // request such as 2^40 is capped there as well.
    EXPECT_EQ(mh::getprimebucketcount(1164186218), 2147483647);
    EXPECT_EQ(mh::getprimebucketcount(std::int64_t{1} << 40), 2147483647);
    t.destroy();
    EXPECT_EQ(t.bucketcount(), 0);
    EXPECT_EQ(t.keylength(), 0);
}

TEST(MeshHashTable, HashFollowsTheSeedCombination) {
    // These fixed results pin the bucket of a key; a change to the mixing would alter the walk
    // order too.
    EXPECT_EQ(mh::hashfunc(1000003, Key{1, 2}), 427873);
    EXPECT_EQ(mh::hashfunc(5, Key{-1}), 1);  // the sign is widened to 64 bits
    EXPECT_EQ(mh::hashfunc(1741, Key{-5, 7, -3}), 533);
    Key k{9, -4, 3, 3, 0};
    // Sorting goes by signed value and keeps duplicates.
    mh::sortkey(k);
    EXPECT_EQ(k, (Key{-4, 0, 3, 3, 9}));
}

TEST(MeshHashTable, GrowsPastThreeQuartersAndDoublesAtLeast) {
    mh::MeshHashTable t;
    t.init(2, 5);
    for (int k = 1; k <= 3; ++k) t.insert(Key{k, k + 1}, k);
    EXPECT_EQ(t.bucketcount(), 5);
    EXPECT_FLOAT_EQ(t.loadfactor(), 0.6f);
    // The fourth key makes the load 4 / 5 = 0.8, above 0.75, so the table grows to the entry for 2
    // x 5 = 10, which is 11.
    t.insert(Key{4, 5}, 4);
    EXPECT_EQ(t.bucketcount(), 11);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(lookup(t, Key{k + 1, k}).v1, k);

    mh::MeshHashTable big;
    big.init(1);
    for (int k = 1; k <= 750002; ++k) big.insert(Key{k}, k);  // 0.75 x 1000003 = 750002.25
    EXPECT_EQ(big.bucketcount(), 1000003);
    // The 750003rd key crosses the limit. Doubling asks for 2000006, which 1982627 does not reach,
    // so 4026031 is taken.
    big.insert(Key{0}, 0);
    EXPECT_EQ(big.bucketcount(), 4026031);
    EXPECT_EQ(lookup(big, Key{750002}).v1, 750002);
}

TEST(MeshHashTable, ReserveAndRehashResizeOnlyWhenNeeded) {
    // reserve takes a number of entries and allows for the load limit, while rehash takes a number
    // of buckets: 150 entries lead to 409 buckets, a rehash to 100 gives 199.
    mh::MeshHashTable t;
    t.init(1, 100);  // 199 buckets
    for (int k = 1; k <= 20; ++k) t.insert(Key{k}, k);
    t.reserve(149);  // not above 0.75 x 199
    EXPECT_EQ(t.bucketcount(), 199);
    t.reserve(150);  // ceiling(150 / 0.75) = 200
    EXPECT_EQ(t.bucketcount(), 409);
    t.rehash(0);  // shrinks to the prime for ceiling(20 / 0.75) = 27
    EXPECT_EQ(t.bucketcount(), 47);
    t.rehash(100);
    EXPECT_EQ(t.bucketcount(), 199);
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(lookup(t, Key{k}).v1, k);
    int total = 0;
    // Bucket numbers start at 1. The chain lengths must add up to 20, so resizing neither dropped
    // nor doubled an entry.
    for (int b = 1; b <= t.bucketcount(); ++b) total += t.bucketsize(b);
    EXPECT_EQ(total, 20);
}

TEST(MeshHashTable, AgreesWithAnOrderedMapUnderRandomInsertsAndErases) {
    mh::MeshHashTable t;
    // Starts at the minimum of 5 buckets, so the run also passes through several resizes.
    t.init(3, 0);
    std::map<Key, std::pair<int, int>> ref;
    std::mt19937 rng(5);
    // Three nodes out of 1 to 12, order ignored, give 364 distinct keys, so 20000 steps hit
    // existing ones often. Operations 0 and 1 insert, 2 erases, 3 looks up.
    std::uniform_int_distribution<int> node(1, 12), op(0, 3);
    for (int step = 0; step < 20000; ++step) {
        Key k{node(rng), node(rng), node(rng)};
        Key sorted = k;
        std::sort(sorted.begin(), sorted.end());
        const int o = op(rng);
        if (o <= 1) {
            t.insert(k, step);
            // The map follows the table's rule: a new key stores {step, 0}, a repeated one changes
            // the second value and keeps the first.
            auto it = ref.find(sorted);
            if (it == ref.end())
                ref[sorted] = {step, 0};
            else
                it->second.second = step;
        } else if (o == 2) {
            ASSERT_EQ(t.erase(k), ref.erase(sorted) == 1);
        } else {
            const Pair p = lookup(t, k);
            auto it = ref.find(sorted);
            ASSERT_EQ(p.found, it != ref.end());
            if (p.found) {
                ASSERT_EQ(p.v1, it->second.first);
                ASSERT_EQ(p.v2, it->second.second);
            }
        }
        ASSERT_EQ(t.sz(), static_cast<int>(ref.size()));
    }
    // The walk visits every key once, bucket numbers never increasing.
    const std::vector<Walked> w = walk(t);
    ASSERT_EQ(w.size(), ref.size());
    int lastbucket = t.bucketcount() + 1;
    std::map<Key, std::pair<int, int>> seen;
    for (const Walked& x : w) {
        // Walked keys come back sorted, so they can be hashed again as they are and compared with
        // the map's sorted keys.
        const int b = mh::hashfunc(t.bucketcount(), x.key);
        EXPECT_LE(b, lastbucket);
        lastbucket = b;
        seen[x.key] = {x.v1, x.v2};
    }
    EXPECT_EQ(seen, ref);
}

TEST(MeshHashTable, CopiesAreDeepAndClearKeepsTheBuckets) {
    mh::MeshHashTable a;
    a.init(2, 20);
    for (int k = 1; k <= 15; ++k) a.insert(Key{k, 100 - k}, k);
    mh::MeshHashTable b = a;
    // The key exists in the copy, so 77 becomes its second value there; a must still show 0, or
    // the two would share storage.
    b.insert(Key{1, 99}, 77);
    b.erase(Key{2, 98});
    EXPECT_EQ(lookup(a, Key{1, 99}).v2, 0);
    EXPECT_TRUE(a.holds(Key{2, 98}));
    EXPECT_EQ(a.sz(), 15);
    EXPECT_EQ(b.sz(), 14);
    mh::MeshHashTable c;
    // A different key length beforehand shows that assignment replaces the settings along with the
    // entries.
    c.init(7);
    c = a;
    EXPECT_EQ(c.bucketcount(), a.bucketcount());
    EXPECT_EQ(c.keylength(), 2);
    const auto wa = walk(a), wc = walk(c);
    ASSERT_EQ(wa.size(), wc.size());
    for (std::size_t i = 0; i < wa.size(); ++i) EXPECT_EQ(wa[i].key, wc[i].key);  // chains copied in order

    const int buckets = a.bucketcount();
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.bucketcount(), buckets);
    EXPECT_TRUE(walk(a).empty());
    a.insert(Key{5, 6}, 1);
    EXPECT_TRUE(a.holds(Key{6, 5}));
    EXPECT_EQ(c.sz(), 15);
}

TEST(MeshHashTable, IteratorOverAnEmptyTableEndsAtOnce) {
    mh::MeshHashTable t;
    t.init(2, 5);
    mh::MeshHashIterator it;
    mh::inititerator(it, t);
    EXPECT_FALSE(mh::hasnextiterator(it));
    // The walk goes from the highest bucket down, so 0 stands for the end.
    EXPECT_EQ(it.currentbucket, 0);
    // A short key array receives only its own length.
    t.insert(Key{8, 3}, 4);
    mh::inititerator(it, t);
    std::int32_t one[1] = {0};
    std::int32_t v1 = 0, v2 = 0;
    mh::nextiterator(it, t, one, v1, v2);
    // The key {8, 3} is held as 3, 8, and the single slot takes the 3.
    EXPECT_EQ(one[0], 3);
    EXPECT_EQ(v1, 4);
    EXPECT_FALSE(mh::hasnextiterator(it));
    EXPECT_EXIT(mh::nextiterator(it, t, one, v1, v2), ::testing::ExitedWithCode(1),
                "FATAL ERROR, HALTING EXECUTION.*MeshHashIterator: no next element");
}
