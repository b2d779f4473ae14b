// The chained hash map from an unordered key of node numbers to the pair of elements sharing it.

#include "tnwcommon/meshhashtable/meshhashtablemod.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "rt/check.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::meshhashtablemod {

namespace {

// Maps an unordered integer key to two values by sorting a copy of the key, hashing it to a bucket
// numbered from 1 and walking that bucket's linked chain. Insertion, removal and lookup share this
// path, so the same numbers in another order reach the same node. The table owns its nodes through
// raw pointers, so chains must be freed or relinked before the bucket vector is dropped. init has
// to come before insert, while lookups and removals on a table without buckets return false. The
// primes must stay ascending, because the search takes the first that is large enough.
constexpr std::int32_t primes[] = {
    5,       11,       23,       47,       97,        199,       409,       823,        1741,      3469,
    6949,    14033,    28411,    57557,    116731,    236897,    480881,    976369,     1982627,   4026031,
    8175383, 16601593, 33712729, 68460391, 139022417, 282312799, 573292817, 1164186217, 2147483647};

// Allocates n empty buckets, stopping the run when memory runs out.
std::vector<list> newbuckets(std::int64_t n) {
    std::vector<list> b;
    try {
        b.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        check_alloc(rt::iostat::no_memory, "MeshHashTable bucket array");
    }
    return b;
}

// The nothrow form reports failure as null, so both the node and its key storage end in
// check_alloc with their own label. The key is sized here; callers only copy entries into it.
ListNode* makelistnode(int keylen) {
    ListNode* n = new (std::nothrow) ListNode;
    if (n == nullptr) check_alloc(rt::iostat::no_memory, "MeshHashTable node");
    try {
        n->key.resize(static_cast<std::size_t>(keylen));
    } catch (const std::bad_alloc&) {
        check_alloc(rt::iostat::no_memory, "MeshHashTable ListNode key");
    }
    return n;
}

void freechain(ListNode* n) {
    while (n != nullptr) {
        // The link is read before the node is deleted, since it lives inside that node.
        ListNode* next = n->next;
        delete n;
        n = next;
    }
}

// Deep copy of a chain in the same order.
ListNode* copylist(const ListNode* src, int keylen) {
    ListNode* head = nullptr;
    // tail addresses the link to fill next: first head itself, then the next field of the last
    // copied node. This keeps the source order without a special case for the first node.
    ListNode** tail = &head;
    for (; src != nullptr; src = src->next) {
        ListNode* n = makelistnode(keylen);
        std::copy(src->key.begin(), src->key.end(), n->key.begin());
        n->val1 = src->val1;
        n->val2 = src->val2;
        *tail = n;
        tail = &n->next;
    }
    return head;
}

}  // namespace

void sortkey(std::span<std::int32_t> key) {
    for (std::size_t i = 1; i < key.size(); ++i) {
        const std::int32_t v = key[i];
        std::size_t j = i;
        // Larger entries shift right until v fits. For {7, 3, 5}, placing 3 gives {3, 7, 5}, then
        // 5 moves past 7 to give {3, 5, 7}.
        while (j > 0 && key[j - 1] > v) {
            key[j] = key[j - 1];
            --j;
        }
        key[j] = v;
    }
}

// The key must be sorted and hold at least one entry, and n must be positive. Unsigned 64-bit
// arithmetic makes overflow wrap in a defined way, also for negative entries. A one-entry key {7}
// with n = 5 gives 7 % 5 + 1 = bucket 3.
int hashfunc(int n, std::span<const std::int32_t> key) {
    std::uint64_t seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(key[0]));
    for (std::size_t j = 1; j < key.size(); ++j)
        seed ^= static_cast<std::uint64_t>(static_cast<std::int64_t>(key[j])) + 2654435769ull + (seed << 6) +
                (seed >> 2);
    return static_cast<int>(seed % static_cast<std::uint64_t>(n)) + 1;
}

int getprimebucketcount(std::int64_t r) {
    // A request of 100 gives 199, and zero or a negative request gives 5. The fallback is reached
    // only above 2147483647, for example when 1164186217 buckets are doubled.
    for (const std::int32_t p : primes)
        if (p >= r) return p;
    return max_bucket_count;
}

MeshHashTable::MeshHashTable(MeshHashTable&& other) noexcept
    : keylen_(other.keylen_),
      nbuckets_(other.nbuckets_),
      size_(other.size_),
      buckets_(std::move(other.buckets_)) {
    // The source becomes a table without buckets, so its destructor cannot free the chains that
    // now belong here.
    other.keylen_ = other.nbuckets_ = other.size_ = 0;
    other.buckets_.clear();
}

MeshHashTable& MeshHashTable::operator=(MeshHashTable&& other) noexcept {
    if (this != &other) {
        // The old chains must be freed first, because replacing the bucket vector alone would leak
        // their nodes. The self-move test keeps this from wiping the table's own contents.
        destroy();
        keylen_ = std::exchange(other.keylen_, 0);
        nbuckets_ = std::exchange(other.nbuckets_, 0);
        size_ = std::exchange(other.size_, 0);
        buckets_ = std::move(other.buckets_);
        other.buckets_.clear();
    }
    return *this;
}

void MeshHashTable::init(int k, std::optional<int> r) {
    destroy();
    // The key length is at least 1 because hashfunc reads the first entry unconditionally.
    keylen_ = k < 2 ? 1 : k;
    nbuckets_ = r ? getprimebucketcount(*r) : default_bucket_count;
    buckets_ = newbuckets(nbuckets_);
    size_ = 0;
}

void MeshHashTable::destroy() {
    // Nodes go before buckets: a list holds a bare pointer and frees nothing when the vector is
    // released.
    clear();
    std::vector<list>().swap(buckets_);
    keylen_ = 0;
    nbuckets_ = 0;
}

void MeshHashTable::clear() {
    for (list& b : buckets_) {
        freechain(b.head);
        b.head = nullptr;
    }
    size_ = 0;
}

int MeshHashTable::bucketsize(int b) const {
    int n = 0;
    // Bucket numbers start at 1 and the vector at 0, hence the shift. An argument outside
    // 1..bucketcount is not caught here.
    for (const ListNode* p = buckets_[static_cast<std::size_t>(b - 1)].head; p != nullptr; p = p->next) ++n;
    return n;
}

// A sorted copy of the first key-length entries of a key, on the stack for short keys.
class MeshHashTable::SortedKey {
  public:
    // k_ views storage inside this object, either small_ or big_, so a plain copy would still view
    // the original; pass it by reference as findnode does. Entries beyond keylen are ignored.
    SortedKey(std::span<const std::int32_t> key, int keylen) {
        TNW_CHECK(key.size() >= static_cast<std::size_t>(keylen),
                  "MeshHashTable key shorter than the key length");
        std::int32_t* p = small_;
        if (keylen > small_size) {
            big_.resize(static_cast<std::size_t>(keylen));
            p = big_.data();
        }
        std::copy_n(key.begin(), keylen, p);
        k_ = std::span<std::int32_t>(p, static_cast<std::size_t>(keylen));
        sortkey(k_);
    }
    std::span<const std::int32_t> get() const { return k_; }
    bool matches(const ListNode* n) const { return std::equal(k_.begin(), k_.end(), n->key.begin()); }

  private:
    static constexpr int small_size = 16;
    std::int32_t small_[small_size];
    std::vector<std::int32_t> big_;
    std::span<std::int32_t> k_;
};

// Needs at least one bucket, since the hash divides by the bucket count. prev is written only on a
// hit, and a null predecessor then means the node is the chain's head.
ListNode* MeshHashTable::findnode(const SortedKey& k, ListNode** prev) const {
    ListNode* before = nullptr;
    for (ListNode* n = buckets_[static_cast<std::size_t>(hashfunc(nbuckets_, k.get()) - 1)].head;
         n != nullptr; before = n, n = n->next) {
        if (k.matches(n)) {
            if (prev != nullptr) *prev = before;
            return n;
        }
    }
    return nullptr;
}

void MeshHashTable::insert(std::span<const std::int32_t> key, std::int32_t v) {
    TNW_CHECK(nbuckets_ > 0, "MeshHashTable insert before init");
    const SortedKey k(key, keylen_);
    // A repeated key keeps val1 and replaces val2. Inserting {4, 9, 2} with 10 and {9, 2, 4} with
    // 11 gives (10, 11); a third insertion with 12 gives (10, 12).
    if (ListNode* n = findnode(k, nullptr)) {
        n->val2 = v;
        return;
    }
    list& b = buckets_[static_cast<std::size_t>(hashfunc(nbuckets_, k.get()) - 1)];
    ListNode* n = makelistnode(keylen_);
    std::copy(k.get().begin(), k.get().end(), n->key.begin());
    n->val1 = v;
    // New nodes go to the head of the chain, so the old head must be linked before it is replaced.
    n->next = b.head;
    b.head = n;
    ++size_;
    // With 5 buckets, the fourth key passes 3.75: need is 6, doubling gives 10, and the table
    // moves to 11. From the default 1000003, doubling asks for 2000006 and gives 4026031.
    if (static_cast<float>(size_) > max_load_factor * static_cast<float>(nbuckets_)) {
        // Counted in 64 bits so that doubling the largest tables cannot overflow.
        const std::int64_t need =
            static_cast<std::int64_t>(std::ceil(static_cast<float>(size_) / max_load_factor));
        const std::int64_t t = std::max<std::int64_t>(need, 2 * static_cast<std::int64_t>(nbuckets_));
        const int p = getprimebucketcount(t);
        // At the largest bucket count the search returns the current value, so the table stops
        // growing and its chains simply lengthen.
        if (p != nbuckets_) rehashwork(p);
    }
}

bool MeshHashTable::erase(std::span<const std::int32_t> key) {
    if (nbuckets_ == 0) return false;
    const SortedKey k(key, keylen_);
    ListNode* prev = nullptr;
    ListNode* n = findnode(k, &prev);
    if (n == nullptr) return false;
    --size_;
    (prev == nullptr ? buckets_[static_cast<std::size_t>(hashfunc(nbuckets_, k.get()) - 1)].head
                     : prev->next) = n->next;
    delete n;
    return true;
}

bool MeshHashTable::get(std::span<const std::int32_t> key, std::int32_t& v1, std::int32_t& v2) const {
    // Both outputs are zeroed before the first return, so a miss never leaves old values with the
    // caller.
    v1 = v2 = 0;
    if (nbuckets_ == 0) return false;
    const ListNode* n = findnode(SortedKey(key, keylen_), nullptr);
    if (n == nullptr) return false;
    v1 = n->val1;
    v2 = n->val2;
    return true;
}

bool MeshHashTable::holds(std::span<const std::int32_t> key) const {
    std::int32_t v1, v2;
    return get(key, v1, v2);
}

void MeshHashTable::rehash(int n) {
    // The stored keys set a floor, so a small n can shrink the table but not overload it. With 10
    // keys and n = 1, need is 14 and the result is 23 buckets.
    const std::int64_t need = static_cast<std::int64_t>(std::ceil(static_cast<double>(size_) / 0.75));
    const int p = getprimebucketcount(std::max<std::int64_t>(need, n));
    if (p != nbuckets_) rehashwork(p);
}

void MeshHashTable::reserve(int n) {
    // reserve only acts when n would overfill the present buckets. With 97 buckets, n = 100
    // exceeds 72.75, so 134 are needed and 199 are chosen.
    if (static_cast<double>(n) > 0.75 * nbuckets_) {
        const int p =
            getprimebucketcount(static_cast<std::int64_t>(std::ceil(static_cast<double>(n) / 0.75)));
        if (p != nbuckets_) rehashwork(p);
    }
}

void MeshHashTable::rehashwork(int m) {
    TNW_CHECK(m >= 1, "MeshHashTable rebuilt with no buckets");
    // The new buckets are obtained before any chain is touched. Nodes are then moved rather than
    // copied, so size_ stays the same.
    std::vector<list> nb = newbuckets(m);
    for (list& b : buckets_) {
        ListNode* n = b.head;
        while (n != nullptr) {
            ListNode* next = n->next;
            // Stored keys are already sorted and can be hashed directly. Pushing at the head may
            // change the order within a chain, and with it the order of a later walk.
            list& t = nb[static_cast<std::size_t>(hashfunc(m, n->key) - 1)];
            n->next = t.head;
            t.head = n;
            n = next;
        }
        b.head = nullptr;
    }
    nbuckets_ = m;
    buckets_ = std::move(nb);
}

void customassign(MeshHashTable& target, const MeshHashTable& source) {
    // Source and target must be different tables, since this would empty the source too; the
    // assignment operator tests for that.
    target.destroy();
    target.keylen_ = source.keylen_;
    target.nbuckets_ = source.nbuckets_;
    target.size_ = source.size_;
    if (!source.buckets_.empty()) {
        // The same bucket count keeps each node in the same bucket number, so chains can be copied
        // without hashing again.
        target.buckets_ = newbuckets(static_cast<std::int64_t>(source.buckets_.size()));
        for (std::size_t b = 0; b < source.buckets_.size(); ++b)
            target.buckets_[b].head = copylist(source.buckets_[b].head, source.keylen_);
    }
}

void inititerator(MeshHashIterator& it, const MeshHashTable& table) {
    // Starting one above the last bucket with no node makes the first advance examine the last
    // bucket. An empty table ends at once with bucket 0.
    it.currentbucket = table.bucketcount() + 1;
    it.currentnode = nullptr;
    findnextiterator(it, table);
}

bool hasnextiterator(const MeshHashIterator& it) {
    return it.currentnode != nullptr && it.currentbucket > 0;
}

void findnextiterator(MeshHashIterator& it, const MeshHashTable& table) {
    // The rest of the current chain comes first, then lower buckets. The table must not change
    // during a walk: erasing the current node leaves a dangling pointer, and a rebuild changes the
    // bucket numbers.
    if (it.currentnode != nullptr) {
        it.currentnode = it.currentnode->next;
        if (it.currentnode != nullptr) return;
    }
    const std::vector<list>& b = table.buckets();
    for (int k = it.currentbucket - 1; k >= 1; --k) {
        if (b[static_cast<std::size_t>(k - 1)].head != nullptr) {
            it.currentbucket = k;
            it.currentnode = b[static_cast<std::size_t>(k - 1)].head;
            return;
        }
    }
    it.currentbucket = 0;
    it.currentnode = nullptr;
}

void nextiterator(MeshHashIterator& it, const MeshHashTable& table, std::span<std::int32_t> key,
                  std::int32_t& v1, std::int32_t& v2) {
    if (it.currentnode == nullptr) fatalerror("MeshHashIterator: no next element");
    const std::size_t n = std::min(key.size(), it.currentnode->key.size());
    std::copy_n(it.currentnode->key.begin(), n, key.begin());
    v1 = it.currentnode->val1;
    v2 = it.currentnode->val2;
    // The iterator stands on the element to be delivered next, so values are copied out before it
    // advances.
    findnextiterator(it, table);
}

}  // namespace tnw::meshhashtablemod
