// The ion-interaction brine density model: reading "parameters", the density with its per-litre
// iteration, and the echo of the tables.
#include "velmora/chemistry/vopo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
namespace vp = vopo_data;

namespace {

constexpr const char* kFile = "parameters";
// Passes of the per-litre density iteration before it counts as not settling.
constexpr int kMaxPasses = 100;

// Callers carry on as if the record were good, so this relies on input_error never returning.
[[noreturn]] void read_fail(int record, const std::string& what) {
    input_error(std::string("Error reading file: ") + kFile + ", record " +
                stringhelpersmod::tostring_i4(record) + ": " + what);
}

// Columns first..last (1-based) of line, blanks removed.
std::string field(const std::string& line, int first, int last) {
    // Columns past the end of a short line are skipped, so a missing field comes back empty and
    // the parsers read it as 0. Blanks inside a field vanish too: "1 2" becomes 12.
    std::string s;
    for (int c = first; c <= last && c <= static_cast<int>(line.size()); ++c)
        if (line[c - 1] != ' ' && line[c - 1] != '\t') s += line[c - 1];
    return s;
}

// An empty string is a valid 0, but a lone sign, any other character or a magnitude above
// 2147483647 fails and leaves v unchanged.
bool parse_int(const std::string& s, int& v) {
    if (s.empty()) {
        v = 0;
        return true;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    if (i >= s.size()) return false;
    long long x = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        x = x * 10 + (s[i] - '0');
        // Checked after each digit, so x cannot overflow however long the field is.
        if (x > 2147483647LL) return false;
    }
    v = static_cast<int>(neg ? -x : x);
    return true;
}

// A real field read with four implied decimals when it holds no decimal point.
bool parse_real(const std::string& s, float& v) {
    if (s.empty()) {
        v = 0.0f;
        return true;
    }
    std::size_t i = 0;
    std::string mant;
    if (s[i] == '+' || s[i] == '-') mant += s[i++];
    bool point = false, digits = false;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            mant += ch;
            digits = true;
        } else if (ch == '.' && !point) {
            mant += ch;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    int exp = 0;
    if (i < s.size()) {
        // The exponent letter may be left out when a sign follows the mantissa: "1.5-3" is 0.0015.
        // The length test below rejects a letter with nothing after it, which parse_int would
        // accept as 0.
        if (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')
            ++i;
        else if (s[i] != '+' && s[i] != '-')
            return false;
        if (!parse_int(s.substr(i), exp) || i >= s.size()) return false;
    }
    // The implied decimals combine with a written exponent: "12345" gives 1.2345 and "12345E2"
    // gives 123.45.
    if (!point) exp -= 4;
    const std::string text = mant + "e" + std::to_string(exp);
    v = std::strtof(text.c_str(), nullptr);
    return true;
}

int read_record(int unit, int record, std::string& line) {
    const int st = rt::read_line(unit, line);
    if (st != 0) read_fail(record, st < 0 ? "end of file" : "read error");
    return st;
}

// The interaction function 2 (1 - (1 + f r) exp(-x r)) / (div I).
double gfun(double f, double x, double div, double r, double ionic) {
    // Divides by the ionic strength, which has to be positive; the concentration floor in vopo
    // keeps it so for charged ions. At ionic strength 1, f = x = 2 and div = 4 give about 0.297.
    return 2.0 * (1.0 - (1.0 + f * r) * std::exp(-x * r)) / (div * ionic);
}

}  // namespace

// The records are strictly ordered: one with the counts, eight with the ions, then sixteen with
// the pairs.
void lectdat() {
    int unit = 0;
    newfileunitmod::getunit(unit);
    vd::itmp = unit;
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    vd::status = rt::open(unit, kFile, opt);
    checkfileopen(vd::status, kFile);
    std::string line;
    int record = 1;
    read_record(unit, record, line);
    int ncat = 0, nan = 0;
    if (!parse_int(field(line, 1, 3), ncat) || !parse_int(field(line, 4, 6), nan))
        read_fail(record, "counts");
    // Other counts cannot work, because vopo has eight fixed ion slots. The records must also
    // follow the order of its arguments, since ions are matched by position and never by name.
    if (ncat != 4 || nan != 4)
        input_error(std::string("File ") + kFile + ": 4 cations and 4 anions are needed, read " +
                    stringhelpersmod::tostring_i4(ncat) + " and " + stringhelpersmod::tostring_i4(nan));
    vp::ncat = ncat;
    vp::nan = nan;
    for (int k = 0; k < ncat + nan; ++k) {
        read_record(unit, ++record, line);
        std::string name = line.substr(0, std::min<std::size_t>(4, line.size()));
        // Padding guarantees the five bytes copied next, four characters and the terminator, even
        // for a short line.
        name.resize(4, ' ');
        std::memcpy(vp::unom[k], name.c_str(), 5);
        if (!parse_int(field(line, 6, 8), vp::ncharg[k])) read_fail(record, "charge");
        if (!parse_real(field(line, 11, 21), vp::dmasmo[k])) read_fail(record, "molar mass");
    }
    // Anions run in the outer loop, so the file lists the four cations for each anion, while the
    // tables are indexed cation first. Fields are 12 columns wide with one skipped between them:
    // 1-12, 14-25 and so on.
    for (int a = 0; a < nan; ++a) {
        for (int c = 0; c < ncat; ++c) {
            read_record(unit, ++record, line);
            float* dst[5] = {&vp::vzero[c][a], &vp::beta0[c][a], &vp::beta1[c][a], &vp::beta2[c][a],
                             &vp::cv[c][a]};
            for (int f = 0; f < 5; ++f)
                if (!parse_real(field(line, 1 + 13 * f, 12 + 13 * f), *dst[f]))
                    read_fail(record, "pair parameter");
        }
    }
    newfileunitmod::freeunit(unit);
}

void control() {
    const int u = vd::ilst;
    for (int k = 0; k < 8; ++k) {
        std::string name(vp::unom[k][0] ? vp::unom[k] : "    ");
        rt::write_fmt(u, "(a4,1x,i3,f10.4)", name, vp::ncharg[k], vp::dmasmo[k]);
    }
    rt::write_line(u, "");
    rt::write_line(u, "");
    rt::write_line(u, "  Salt" + std::string(9, ' ') + "V0" + std::string(9, ' ') + "10**5 Beta0" +
                          std::string(5, ' ') + "10**4 Beta1" + std::string(3, ' ') + "10**2 Beta2" +
                          std::string(4, ' ') + "10**7 Cv");
    for (int a = 0; a < vp::nan; ++a) {
        for (int c = 0; c < vp::ncat; ++c) {
            const std::string cn(vp::unom[c][0] ? vp::unom[c] : "    ");
            const std::string an(vp::unom[vp::ncat + a][0] ? vp::unom[vp::ncat + a] : "    ");
            // Scaled for the listing only, to match the powers of ten in the heading; the tables
            // keep their values.
            const float b0 = 1.0e5f * vp::beta0[c][a];
            const float b1 = 1.0e4f * vp::beta1[c][a];
            const float b2 = 1.0e2f * vp::beta2[c][a];
            const float c7 = 1.0e7f * vp::cv[c][a];
            rt::write_fmt(u, "(a4,a4,5(f12.4,3x))", cn, an, vp::vzero[c][a], b0, b1, b2, c7);
        }
    }
}

void vopo(double na, double k, double ca, double mg, double cl, double so4, double hco3, double co3, int echo,
          double& d) {
    lectdat();
    if (echo == 1) control();
    const double in[8] = {na, k, ca, mg, cl, so4, hco3, co3};
    double c[8], n[8], m[8];
    // The floor replaces zero and negative inputs, so the ionic strength never becomes 0 in gfun.
    for (int i = 0; i < 8; ++i) c[i] = std::max(in[i], 1.0e-20);
    // Unknown codes fall back to the per-kilogram-of-water units: below 3 to 0 (mass), above 3 to
    // 4 (moles). Codes 0 to 2 are masses and 3 to 5 moles; s ends up as dissolved mass either way.
    int code = vd::conc_unit;
    if (code < 3 && code != 1 && code != 2) code = 0;
    if (code > 3 && code != 4 && code != 5) code = 4;
    double s = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double mass = vp::dmasmo[i];
        if (code < 3) {
            n[i] = c[i] / mass;
            s += c[i];
        } else {
            n[i] = c[i];
            s += n[i] * mass;
        }
    }
    // Codes 1 and 3 refer to a kilogram of solution and are converted to a kilogram of water: with
    // s = 200, n = 1 becomes 1.25. Per-litre values enter unconverted as a first guess.
    for (int i = 0; i < 8; ++i) m[i] = (code == 1 || code == 3) ? n[i] / ((1000.0 - s) / 1000.0) : n[i];
    const bool per_litre = code == 2 || code == 5;
    // Written as a negated comparison so that a tolerance that is not a number is refused as well.
    if (per_litre && !(vd::pitzer_epsi > 0.0))
        input_error(
            "The brine density model needs a positive tolerance pitzer_epsi for concentrations per litre, "
            "read " +
            stringhelpersmod::tostring_r8(vd::pitzer_epsi));

    // Ion volumes of the eight slots.
    double vol[8];
    // Chloride is assigned volume 0, so each cation takes the volume of its chloride salt. The
    // other anions come from the sodium salts less their sodium: with 16 for the chloride and 46
    // for the sulphate salt, sulphate gets 46 - 2 * 16 = 14.
    for (int i = 0; i < 4; ++i) vol[i] = vp::vzero[i][0];
    vol[4] = 0.0;
    vol[5] = static_cast<float>(vp::vzero[0][1] - 2.0f * vp::vzero[0][0]);
    vol[6] = static_cast<double>(vp::vzero[0][2]) - static_cast<double>(vp::vzero[0][0]);
    vol[7] = static_cast<float>(vp::vzero[0][3] - 2.0f * vp::vzero[0][0]);

    const int nions = vp::ncat + vp::nan;
    double rho_prev = 0.0, rho = 0.0;
    for (int pass = 1;; ++pass) {
        // Per kilogram of water, 1 mol of Ca with 2 mol of Cl gives ionic (4 + 2) / 2 = 3 and z (2
        // + 2) / 2 = 2, while w collects the dissolved grams.
        double ionic = 0.0, z = 0.0, w = 0.0;
        for (int i = 0; i < nions; ++i) {
            const double zi = vp::ncharg[i];
            ionic += zi * zi * m[i];
            z += std::fabs(zi) * m[i];
            w += m[i] * vp::dmasmo[i];
        }
        ionic *= 0.5;
        z *= 0.5;
        const double r = std::sqrt(ionic);
        const double g2 = gfun(2.0, 2.0, 4.0, r, ionic);
        const double g14 = gfun(1.399999976158142, 1.4, 1.959999918937683, r, ionic);
        const double g12 = gfun(12.0, 12.0, 144.0, r, ionic);
        double p = 0.0;
        for (int a = 0; a < vp::nan; ++a) {
            for (int cc = 0; cc < vp::ncat; ++cc) {
                const int ia = vp::ncat + a;
                double b;
                // Anion charges are stored negative, so a difference of 4 picks pairs such as Ca
                // with SO4, 2 - (-2). Only these use beta2 and the g14 and g12 functions; Na with
                // SO4 gives 3 and takes the other form.
                if (vp::ncharg[cc] - vp::ncharg[ia] == 4)
                    b = vp::beta0[cc][a] + vp::cv[cc][a] * z + vp::beta1[cc][a] * g14 +
                        vp::beta2[cc][a] * g12;
                else
                    b = vp::beta0[cc][a] + vp::cv[cc][a] * z + vp::beta1[cc][a] * g2;
                p += 49577.8182340404 * m[cc] * m[ia] * b;
            }
        }
        const double dh =
            std::log(1.0 + 1.2000000476837158 * r) * 1.8743000030517578 * ionic / 1.2000000476837158;
        const double v = dh +
                         (m[0] * vol[0] + 1002.9638374527234 + m[1] * vol[1] + m[2] * vol[2] + m[3] * vol[3] +
                          m[5] * vol[5] + m[6] * vol[6] + m[7] * vol[7]) +
                         p;
        // Mass of 1000 g of water plus solutes over their volume; with almost no solute this is
        // 1000 / 1002.9638, about 0.997.
        rho = (w + 1000.0) / v;
        if (!per_litre) break;
        // A density that is not a number or leaves no water for the dissolved mass cannot settle.
        const bool broken = !std::isfinite(rho) || !(1000.0 * rho - s > 0.0);
        // broken is tested first because a comparison with a density that is not a number would
        // pass as settled. As rho_prev starts at 0, an ordinary tolerance needs at least two
        // passes.
        if (!broken && !(std::fabs(rho_prev - rho) > vd::pitzer_epsi)) break;
        if (broken || pass == kMaxPasses)
            input_error("The density iteration of the brine model does not settle: pass " +
                        stringhelpersmod::tostring_i4(pass) + ", density " +
                        stringhelpersmod::tostring_r8(rho) + ", tolerance " +
                        stringhelpersmod::tostring_r8(vd::pitzer_epsi));
        rho_prev = rho;
        // A litre weighs 1000 rho grams, of which s is solute: rho = 1.1, s = 200 and n = 1.8 give
        // 1800 / 900 = 2. Starting from n each time keeps corrections from compounding.
        for (int i = 0; i < 8; ++i) m[i] = 1000.0 * n[i] / (1000.0 * rho - s);
    }
    d = rho;
}

}  // namespace tnw
