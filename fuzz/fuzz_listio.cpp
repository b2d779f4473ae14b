// The list-directed reader over any text: reads of integers, reals, logicals and texts from a
// file (reads spanning lines, repeats, nulls, "/") and from the text itself (an internal read).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "rt/listio.h"
#include "rt/units.h"

using namespace tnw;

// Each input passes through the reader twice within one guarded run: first as a string in memory,
// then as l.txt on the fixed unit. The scratch folder has to be entered before the first input,
// because the file is written and opened by a relative name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("listio");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        // The inner block destroys the stream, so the bytes are flushed before the reader opens
        // the file.
        std::ofstream f("l.txt", std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    fuzz::run_reader([text] {
        int i = 0;
        std::int64_t i8 = 0;
        double d = 0;
        float r4 = 0;
        bool b = false;
        std::string s;
        // If this read stops the run, run_reader catches it and the file reads are skipped.
        rt::read_list_text(text, i, d, b, s, i8, r4);
        constexpr int unit = fuzz::fixed_unit;
        rt::OpenOptions o;
        o.status = rt::OpenStatus::old;
        o.action = rt::Action::read;
        if (rt::open(unit, "l.txt", o) != 0) return;
        // Only end of file leaves the loop early; after another status the next shape is tried, so
        // k = 5 reads s and b.
        for (int k = 0; k < 32; ++k) {
            int st = 0;
            switch (k % 4) {
                case 0:
                    st = rt::read_list(unit, i, d);
                    break;
                case 1:
                    st = rt::read_list(unit, s, b);
                    break;
                case 2:
                    st = rt::read_list(unit, r4, i8, s);
                    break;
                default: {
                    std::string line;
                    st = rt::read_line(unit, line);
                    break;
                }
            }
            if (st == rt::iostat::end_of_file) break;
        }
        // A stop jumps past this line; run_reader then closes the unit.
        rt::close(unit);
    });
    return 0;
}
