// Console pause of the debug stops, the case folding of key lines, the sound hook and a timed wait.
#include "velmora/model/vr_data/console.h"

#include "rt/clock.h"
#include "rt/units.h"

namespace tnw {

void pause(std::string_view message) {
    rt::write_line(rt::stdout_unit, "PAUSE: ");
    rt::write_line(rt::stdout_unit, message);
    rt::flush(rt::stdout_unit);
    std::string line;
    rt::read_line(rt::stdin_unit, line);
}

void lcase(std::string& text) {
    std::size_t n = text.size() < 40 ? text.size() : 40;
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
}

void make_sound(std::string_view) {}

void make_pause(double duration) {
    double t0 = rt::cpu_time();
    while (rt::cpu_time() - t0 < duration / 100000.0) {
    }
}

}  // namespace tnw
