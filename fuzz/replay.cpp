// Runs a fuzz target without the fuzzing engine, as the sanitized test build does: every input of
// the target's corpus, then a fixed number of inputs mutated from them with a fixed seed (by the
// target's own mutator where it has one, by byte mutations otherwise). A crash, a sanitizer report,
// an aborting check or an input that runs past the time limit ends the process with a non-zero
// status; the input that did it is then in the given file.
// Usage: replay_<target> <corpus folder> <new inputs> <seed> <file for the current input>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) __attribute__((weak));

namespace {

std::mt19937 g_bytes(1);
constexpr unsigned time_limit_seconds = 10;

void ran_too_long(int) {
    static const char msg[] = "replay: an input ran past the time limit\n";
    (void)!::write(2, msg, sizeof(msg) - 1);
    ::_exit(70);
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the input about to run, so that an input which ends the process can be looked at.
void keep(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

void run_one(const std::string& keep_path, const std::vector<std::uint8_t>& data) {
    keep(keep_path, data);
    ::alarm(time_limit_seconds);
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    ::alarm(0);
}

}  // namespace

// The byte mutation the value mutator falls back to: a bit flipped, a byte set, erased or
// inserted, a digit changed, or a piece repeated.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size) {
    static const std::uint8_t special[] = {0, 1, 0x7f, 0x80, 0xff, '0', '9', '-', '.', ' ', '\n'};
    std::mt19937& g = g_bytes;
    if (size == 0) {
        if (max_size == 0) return 0;
        data[0] = static_cast<std::uint8_t>(g());
        return 1;
    }
    const std::size_t at = g() % size;
    switch (g() % 6) {
        case 0:
            data[at] ^= static_cast<std::uint8_t>(1u << (g() % 8));
            return size;
        case 1:
            data[at] = special[g() % sizeof(special)];
            return size;
        case 2: {
            const std::size_t n = std::min<std::size_t>(1 + g() % 8, size - at);
            std::copy(data + at + n, data + size, data + at);
            return size - n;
        }
        case 3:
            if (size >= max_size) return size;
            std::copy_backward(data + at, data + size, data + size + 1);
            data[at] = static_cast<std::uint8_t>(g());
            return size + 1;
        case 4:
            if (data[at] >= '0' && data[at] <= '9')
                data[at] = static_cast<std::uint8_t>('0' + g() % 10);
            else
                data[at] = static_cast<std::uint8_t>(g());
            return size;
        default: {
            const std::size_t n = std::min<std::size_t>({1 + g() % 16, size - at, max_size - size});
            std::vector<std::uint8_t> piece(data + at, data + at + n);
            std::copy_backward(data + at, data + size, data + size + n);
            std::copy(piece.begin(), piece.end(), data + at);
            return size + n;
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <corpus folder> <new inputs> <seed> <file for the current input>\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path corpus_dir = std::filesystem::absolute(argv[1]);
    const long runs = std::strtol(argv[2], nullptr, 10);
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    const std::string keep_path = std::filesystem::absolute(argv[4]).string();
    g_bytes.seed(seed);
    std::signal(SIGALRM, ran_too_long);

    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(corpus_dir))
        if (e.is_regular_file()) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::uint8_t>> corpus;
    std::size_t largest = 4096;
    for (const auto& p : names) {
        const std::string s = slurp(p);
        corpus.emplace_back(s.begin(), s.end());
        largest = std::max(largest, s.size());
    }
    // The target works in a scratch folder of its own from here on.
    LLVMFuzzerInitialize(&argc, &argv);

    for (const auto& input : corpus) run_one(keep_path, input);
    std::mt19937 g(seed);
    const std::size_t max_size = 2 * largest;
    std::vector<std::uint8_t> buffer;
    for (long k = 0; k < runs && !corpus.empty(); ++k) {
        const auto& base = corpus[g() % corpus.size()];
        buffer.assign(max_size, 0);
        std::copy(base.begin(), base.end(), buffer.begin());
        std::size_t size = base.size();
        // One to three mutations on top of each other, as a fuzzing engine stacks them.
        for (unsigned m = 1 + g() % 3; m > 0; --m)
            size = LLVMFuzzerCustomMutator ? LLVMFuzzerCustomMutator(buffer.data(), size, max_size, g())
                                           : LLVMFuzzerMutate(buffer.data(), size, max_size);
        buffer.resize(size);
        run_one(keep_path, buffer);
    }
    std::printf("replay: %zu inputs of the corpus and %ld new ones, nothing found\n", corpus.size(), runs);
    return 0;
}
