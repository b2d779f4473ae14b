// A mutator for the targets whose input is a container of model files: it damages one value inside
// one file as a model is damaged in practice (a node, element or zone number, a count, a switch, a
// real), not only bytes. In a file of unformatted records it picks a record and a 4-byte item in it
// and replaces the item by a value near it, at or beyond a bound, or a special real (an 8-byte
// item); in a text file it replaces one number. Anything else falls back to libFuzzer's own byte
// mutation of the whole input.
#pragma once

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/container.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace tnw::fuzzvalue {

// Payload offsets and lengths of the records of an unformatted sequential file (4-byte length
// markers before and after each record); empty when the bytes are not such a file.
struct Record {
    std::size_t at, length;
};
inline std::vector<Record> records(const std::string& f) {
    std::vector<Record> out;
    std::size_t p = 0;
    while (p < f.size()) {
        if (f.size() - p < 8) return {};
        std::int32_t n = 0, m = 0;
        std::memcpy(&n, f.data() + p, 4);
        if (n < 0 || static_cast<std::size_t>(n) > f.size() - p - 8) return {};
        std::memcpy(&m, f.data() + p + 4 + static_cast<std::size_t>(n), 4);
        if (m != n) return {};
        out.push_back({p + 4, static_cast<std::size_t>(n)});
        p += 8 + static_cast<std::size_t>(n);
    }
    return out;
}

// A damaged form of the integer v: one off, a sign or a bound crossed, a large count.
inline std::int32_t damaged_int(std::int32_t v, std::mt19937& g) {
    static const std::int32_t fixed[] = {0, 1,         -1,         2,          -2,         3,
                                         7, 100000000, 1073741824, 2147483640, 2147483647, -2147483647 - 1};
    switch (g() % 4) {
        case 0:
            return fixed[g() % (sizeof(fixed) / sizeof(fixed[0]))];
        case 1:
            return static_cast<std::int32_t>(static_cast<std::int64_t>(v) + (g() % 2 ? 1 : -1));
        case 2:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) ^ (1u << (g() % 32)));
        default:
            return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * (2 + g() % 1000));
    }
}

inline double damaged_real(double v, std::mt19937& g) {
    const double fixed[] = {0.0,
                            -1.0,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e-300};
    switch (g() % 3) {
        case 0:
            return fixed[g() % (sizeof(fixed) / sizeof(fixed[0]))];
        case 1:
            return -v;
        default:
            return v * std::pow(10.0, static_cast<int>(g() % 21) - 10);
    }
}

// One item of one record of an unformatted file changed; false when the file has no item.
inline bool damage_records(std::string& f, std::mt19937& g) {
    const std::vector<Record> recs = records(f);
    std::vector<const Record*> with_items;
    for (const Record& r : recs)
        if (r.length >= 4) with_items.push_back(&r);
    if (with_items.empty()) return false;
    // Short records (counts, switches) are picked as often as long ones.
    const Record& r = *with_items[g() % with_items.size()];
    const std::size_t items = r.length / 4;
    const std::size_t k = g() % items;
    char* p = f.data() + r.at + 4 * k;
    if (r.length % 8 == 0 && g() % 3 == 0) {
        const std::size_t k8 = g() % (r.length / 8);
        p = f.data() + r.at + 8 * k8;
        double v = 0.0;
        std::memcpy(&v, p, 8);
        v = damaged_real(v, g);
        std::memcpy(p, &v, 8);
        return true;
    }
    std::int32_t v = 0;
    std::memcpy(&v, p, 4);
    v = damaged_int(v, g);
    std::memcpy(p, &v, 4);
    return true;
}

// One number of a text file replaced; false when it holds none.
inline bool damage_text(std::string& f, std::mt19937& g) {
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    for (std::size_t i = 0; i < f.size();) {
        const bool starts =
            (f[i] >= '0' && f[i] <= '9') ||
            ((f[i] == '-' || f[i] == '.') && i + 1 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '9');
        if (!starts || (i > 0 && (std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_'))) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < f.size() &&
               (std::isdigit(static_cast<unsigned char>(f[j])) || f[j] == '.' || f[j] == 'e' || f[j] == 'E' ||
                ((f[j] == '-' || f[j] == '+') && (f[j - 1] == 'e' || f[j - 1] == 'E'))))
            ++j;
        numbers.emplace_back(i, j - i);
        i = j;
    }
    if (numbers.empty()) return false;
    const auto [at, len] = numbers[g() % numbers.size()];
    static const char* const fixed[] = {"0",   "-1",  "2147483647", "1073741824", "100000000",
                                        "nan", "inf", "-2",         "1e300",      "3"};
    std::string by = fixed[g() % (sizeof(fixed) / sizeof(fixed[0]))];
    f.replace(at, len, by);
    return true;
}

inline std::size_t mutate(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed) {
    std::mt19937 g(seed);
    fuzzcontainer::Files files = fuzzcontainer::unpack(data, size);
    // Now and then bytes, as libFuzzer would, so that damage of the record structure stays covered.
    if (files.empty() || g() % 5 == 0) return LLVMFuzzerMutate(data, size, max_size);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string& f = files[g() % files.size()].second;
        if (!damage_records(f, g) && !damage_text(f, g)) continue;
        const std::string packed = fuzzcontainer::pack(files);
        if (packed.size() > max_size) break;
        std::memcpy(data, packed.data(), packed.size());
        return packed.size();
    }
    return LLVMFuzzerMutate(data, size, max_size);
}

}  // namespace tnw::fuzzvalue
