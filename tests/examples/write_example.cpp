// Writes one of the example models into the current folder, ready for the program to run there
// (scripts/run-example builds this and runs it in a fresh folder), or reports what the result files
// of its run there show; the examples are those of support/examplemodels.h.
// Usage: write_example [NAME] writes the model (v-catchment by default); write_example --report
// NAME prints what its run's files show. Exits with status 2 on an unknown name, 1 when writing
// fails or a result file is missing.
#include <cstdio>
#include <string>

#include "support/examplemodels.h"

int main(int argc, char** argv) {
    using namespace tnw::testing;
    const bool reporting = argc > 1 && std::string(argv[1]) == "--report";
    const std::string name = argc > (reporting ? 2 : 1) ? argv[reporting ? 2 : 1] : "v-catchment";
    if (example_models().count(name) == 0) {
        std::fprintf(stderr, "write_example: no example named \"%s\"; the examples:", name.c_str());
        for (const auto& [known, build] : example_models()) std::fprintf(stderr, " %s", known.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (reporting) {
        std::string out;
        const bool whole = report_example(name, out);
        std::fputs(out.c_str(), stdout);
        return whole ? 0 : 1;
    }
    if (!write_example(name)) {
        std::fprintf(stderr, "write_example: writing the model \"%s\" failed\n", name.c_str());
        return 1;
    }
    std::printf("write_example: model \"%s\" written (prefix \"a\")\n", name.c_str());
    return 0;
}
