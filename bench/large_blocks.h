// A global operator new that keeps the heap blocks of at least 64 KB alive in the program with
// the calls that made them, and the set of them that was alive when their sum peaked: the largest
// arrays of a run. Include it in exactly one source file of a benchmark program; nothing is kept
// until large_blocks::start() is called.
#pragma once

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace large_blocks {

constexpr std::size_t threshold = 64 * 1024;
constexpr int frames = 10;

struct Block {
    std::size_t bytes = 0;
    void* calls[frames] = {};
    int depth = 0;
};

// A plain allocator for the bookkeeping itself, so that it does not come back through new.
template <class T>
struct Raw {
    using value_type = T;
    Raw() = default;
    template <class U>
    Raw(const Raw<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { std::free(p); }
    bool operator==(const Raw&) const { return true; }
};

using Live = std::map<void*, Block, std::less<void*>, Raw<std::pair<void* const, Block>>>;

struct State {
    bool on = false;
    std::mutex m;
    Live live;
    std::size_t sum = 0, peak = 0;
    std::vector<Block, Raw<Block>> at_peak;
};

inline State& state() {
    static State* s = new (std::malloc(sizeof(State))) State();
    return *s;
}

inline void start() {
    state().on = true;
}

inline void take(void* p, std::size_t n) {
    State& s = state();
    if (!s.on || n < threshold) return;
    Block b;
    b.bytes = n;
    b.depth = backtrace(b.calls, frames);
    std::lock_guard<std::mutex> g(s.m);
    s.live[p] = b;
    s.sum += n;
    if (s.sum > s.peak) {
        s.peak = s.sum;
        s.at_peak.clear();
        for (const auto& [q, blk] : s.live) s.at_peak.push_back(blk);
    }
}

inline void give(void* p) {
    State& s = state();
    if (!s.on || !p) return;
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.live.find(p);
    if (it == s.live.end()) return;
    s.sum -= it->second.bytes;
    s.live.erase(it);
}

// Writes the blocks alive at the peak, largest first: bytes, then the calls as offsets into the
// file that holds them (for the symbol table of the program), one block a line.
inline void write(const char* path) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::vector<Block, Raw<Block>> v = s.at_peak;
    std::sort(v.begin(), v.end(), [](const Block& a, const Block& b) { return a.bytes > b.bytes; });
    std::fprintf(f, "peak %zu\n", s.peak);
    for (const Block& b : v) {
        std::fprintf(f, "%zu", b.bytes);
        for (int i = 1; i < b.depth; ++i) {
            Dl_info d{};
            if (dladdr(b.calls[i], &d) && d.dli_fbase)
                std::fprintf(f, " %s+%lx", d.dli_fname && std::strstr(d.dli_fname, "bench_") ? "exe" : "so",
                             static_cast<unsigned long>(static_cast<char*>(b.calls[i]) -
                                                        static_cast<char*>(d.dli_fbase)));
        }
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

}  // namespace large_blocks

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    large_blocks::take(p, n);
    return p;
}
void* operator new[](std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    large_blocks::take(p, n);
    return p;
}
void operator delete(void* p) noexcept {
    large_blocks::give(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    large_blocks::give(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    large_blocks::give(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    large_blocks::give(p);
    std::free(p);
}
