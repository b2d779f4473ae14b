// The record reader over any bytes: every record of the file is read whole and its items taken as
// integers, reals, logicals, texts and arrays, until the end of the file or the first damage.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "rt/array.h"
#include "rt/records.h"
#include "rt/units.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("records");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream f("r.bin", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fuzz::run_reader([] {
        constexpr int unit = fuzz::fixed_unit;
        rt::OpenOptions o;
        o.status = rt::OpenStatus::old;
        o.form = rt::Form::unformatted;
        o.action = rt::Action::read;
        if (rt::open(unit, "r.bin", o) != 0) return;
        for (int k = 0; k < 64; ++k) {
            int st = 0;
            rt::RecordReader r(unit, &st);
            if (st != 0) break;
            // The first item says how the rest is taken, as a reader takes a count and then the
            // array it sizes.
            std::int32_t n = 0;
            if (!r.get(n)) continue;
            const std::int64_t left = r.remaining();
            switch (k % 4) {
                case 0: {
                    double d = 0;
                    bool b = false;
                    r.get(d) && r.get(b);
                    break;
                }
                case 1: {
                    std::string s;
                    r.get(s, static_cast<std::size_t>(n < 0 ? 0 : n));
                    break;
                }
                case 2: {
                    rt::Array<double> a;
                    if (n >= 0 && n <= left / 8) {
                        a.allocate(n);
                        r.get(a);
                    }
                    break;
                }
                default: {
                    if (n >= 0 && n <= left / 4) {
                        std::vector<char> l(static_cast<std::size_t>(n) + 1);
                        r.get_logicals(reinterpret_cast<bool*>(l.data()), n);
                    }
                    break;
                }
            }
        }
        rt::close(unit);
    });
    return 0;
}
