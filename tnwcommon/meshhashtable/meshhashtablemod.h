// A chained hash map from a short key of integers whose order does not matter (the node numbers
// of an element face) to a pair of integers. It finds the two elements that share a face: the
// first insertion of a face stores its element in the first value, a second insertion of the same
// face stores the other element in the second value, so a lookup gives both neighbours (0 in the
// second value for a face on the mesh boundary).
//
// Keys are copied and sorted on every call; the caller's array is never changed. Lookups (get,
// holds) allocate nothing for keys of up to 16 entries and change nothing, so several threads may
// look up at once while none changes the table; otherwise one thread at a time uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tnw::meshhashtablemod {

// One stored key with its two values, linked into its bucket's chain.
struct ListNode {
    // The key, sorted ascending, key-length entries.
    std::vector<std::int32_t> key;
    std::int32_t val1 = 0;
    std::int32_t val2 = 0;
    ListNode* next = nullptr;
};

// The head of one bucket's chain (null when the bucket is empty).
struct list {
    ListNode* head = nullptr;
};

// Default bucket count when none is requested; not one of the listed primes.
inline constexpr std::int32_t default_bucket_count = 1000003;
// Largest bucket count and load factor.
inline constexpr std::int32_t max_bucket_count = 2147483647;
inline constexpr float max_load_factor = 0.75f;

class MeshHashTable {
  public:
    MeshHashTable() = default;
    ~MeshHashTable() { destroy(); }
    // Copies are deep: every node is copied in chain order.
    MeshHashTable(const MeshHashTable& other) { customassign(*this, other); }
    MeshHashTable& operator=(const MeshHashTable& other) {
        if (this != &other) customassign(*this, other);
        return *this;
    }
    MeshHashTable(MeshHashTable&& other) noexcept;
    MeshHashTable& operator=(MeshHashTable&& other) noexcept;

    // Empties the table; key length k (1 when k < 2) and the bucket count of the first listed
    // prime at least r, or default_bucket_count when r is not given.
    void init(int k, std::optional<int> r = std::nullopt);
    // clear, then releases the buckets; key length and bucket count become 0.
    void destroy();
    // Releases every node and empties every bucket; the bucket count stays.
    void clear();
    bool empty() const { return size_ == 0; }
    int sz() const { return size_; }
    int bucketcount() const { return nbuckets_; }
    int maxbucketcount() const { return max_bucket_count; }
    int keylength() const { return keylen_; }
    // Number of nodes in bucket b (1..bucketcount).
    int bucketsize(int b) const;
    float loadfactor() const {
        return nbuckets_ == 0 ? 0.0f : static_cast<float>(size_) / static_cast<float>(nbuckets_);
    }
    float maxloadfactor() const { return max_load_factor; }

    // A new key gets (v, 0); a key already present gets v as its second value. Grows the table
    // when the load factor passes 0.75.
    void insert(std::span<const std::int32_t> key, std::int32_t v);
    // Removes the key; true when it was present.
    bool erase(std::span<const std::int32_t> key);
    // True and the key's two values when present; false and (0, 0) otherwise.
    bool get(std::span<const std::int32_t> key, std::int32_t& v1, std::int32_t& v2) const;
    bool holds(std::span<const std::int32_t> key) const;
    // Moves to the prime for max(ceiling(size / 0.75), n) when that differs from the bucket count.
    void rehash(int n);
    // When n exceeds 0.75 x bucket count, moves to the prime for ceiling(n / 0.75).
    void reserve(int n);
    // Rebuilds the buckets at m, relinking the existing nodes.
    void rehashwork(int m);

    // Deep copy: target = source.
    friend void customassign(MeshHashTable& target, const MeshHashTable& source);

    // Buckets 1..bucketcount as a 0-based vector (for the iterator).
    const std::vector<list>& buckets() const { return buckets_; }

  private:
    class SortedKey;
    // The node holding the sorted key in its bucket's chain, or null; prev receives its predecessor.
    ListNode* findnode(const SortedKey& k, ListNode** prev) const;

    std::int32_t keylen_ = 0;
    std::int32_t nbuckets_ = 0;
    std::int32_t size_ = 0;
    std::vector<list> buckets_;
};

// A walk over every stored key: buckets from the highest number down to 1, each chain from head
// to tail.
struct MeshHashIterator {
    // Current bucket; 0 when the walk is over.
    int currentbucket = 0;
    ListNode* currentnode = nullptr;
};

void inititerator(MeshHashIterator& it, const MeshHashTable& table);
bool hasnextiterator(const MeshHashIterator& it);
// Copies the current key (as many entries as key holds, at most the key length) and values, then
// advances. Past the end the run stops with "MeshHashIterator: no next element".
void nextiterator(MeshHashIterator& it, const MeshHashTable& table, std::span<std::int32_t> key,
                  std::int32_t& v1, std::int32_t& v2);
void findnextiterator(MeshHashIterator& it, const MeshHashTable& table);

// Sorts a key ascending by straight insertion.
void sortkey(std::span<std::int32_t> key);
// Bucket 1..n of a sorted key.
int hashfunc(int n, std::span<const std::int32_t> key);
// The first listed prime at least r (2147483647 above them all).
int getprimebucketcount(std::int64_t r);

}  // namespace tnw::meshhashtablemod
