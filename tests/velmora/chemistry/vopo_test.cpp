// The brine density model: pure water, a 1:1 salt against the formula, the 2:2 interaction form,
// the per-litre fixed point, the fixed-column reading of "parameters", its echo and its errors.
#include "velmora/chemistry/vopo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace vp = vopo_data;

struct Ion {
    const char* name;
    int charge;
    const char* mass;
};
const Ion ions[8] = {{"Na", 1, "22.9898"},   {"K", 1, "39.0983"},  {"Ca", 2, "40.078"},
                     {"Mg", 2, "24.305"},    {"Cl", -1, "35.453"}, {"SO4", -2, "96.06"},
                     {"HCO3", -1, "61.017"}, {"CO3", -2, "60.009"}};

std::string pad(const std::string& s, std::size_t w) {
    return std::string(w > s.size() ? w - s.size() : 0, ' ') + s;
}

// Pair (c, a) parameters: distinct, simple values; beta2 given for the 2:2 pairs only.
void pair_values(int c, int a, double v[5]) {
    v[0] = 10.0 + 3.0 * c + 7.0 * a;
    v[1] = 1.0e-5 * (1 + c + a);
    v[2] = 2.0e-4 * (1 + c);
    v[3] = (c >= 3 && (a == 2 || a == 4)) ? -3.0e-2 * c : 0.0;
    v[4] = 5.0e-7 * a;
}

std::string parameters(int ncat = 4, int nan = 4, int pairs = 16, const std::string& na_mass = "22.9898") {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%3d%3d\n", ncat, nan);
    std::string text = buf;
    for (int k = 0; k < 8; ++k) {
        std::string name = ions[k].name;
        name.resize(4, ' ');
        text += name + " " + pad(std::to_string(ions[k].charge), 3) + "  " +
                pad(k == 0 ? na_mass : std::string(ions[k].mass), 11) + "\n";
    }
    int written = 0;
    for (int a = 1; a <= 4; ++a)
        for (int c = 1; c <= 4; ++c) {
            if (written++ >= pairs) break;
            double v[5];
            pair_values(c, a, v);
            std::string line;
            for (int f = 0; f < 5; ++f) {
                std::snprintf(buf, sizeof buf, "%12.5E", v[f]);
                line += buf;
                if (f < 4) line += " ";
            }
            text += line + "\n";
        }
    return text;
}

double vopo_at(double na, double k, double ca, double mg, double cl, double so4, double hco3, double co3) {
    double d = 0.0;
    vopo(na, k, ca, mg, cl, so4, hco3, co3, 0, d);
    return d;
}

double g(double f, double x, double div, double ionic) {
    const double r = std::sqrt(ionic);
    return 2.0 * (1.0 - (1.0 + f * r) * std::exp(-x * r)) / (div * ionic);
}

TEST(Vopo, PureWaterAndSodiumChlorideAgainstTheFormula) {
    testing::TempDir dir;
    dir.write("parameters", parameters());
    vd::conc_unit = 4;
    EXPECT_NEAR(vopo_at(0, 0, 0, 0, 0, 0, 0, 0), 1000.0 / 1002.9638374527234, 1e-15);
    EXPECT_NEAR(vopo_at(-1, -2, 0, 0, -3, 0, 0, 0), 1000.0 / 1002.9638374527234, 1e-15);

    const double m = 1.5;
    const double rho = vopo_at(m, 0, 0, 0, m, 0, 0, 0);
    // The formula with the single-precision parameters of Na, Cl and the pair (1, 1).
    const double mna = vp::dmasmo[0], mcl = vp::dmasmo[4];
    const double ionic = m, z = m;
    const double b =
        double(vp::beta0[0][0]) + double(vp::cv[0][0]) * z + double(vp::beta1[0][0]) * g(2, 2, 4, ionic);
    const double p = 49577.8182340404 * m * m * b;
    const double r = std::sqrt(ionic);
    const double dh =
        std::log(1.0 + 1.2000000476837158 * r) * 1.8743000030517578 * ionic / 1.2000000476837158;
    const double v = dh + m * double(vp::vzero[0][0]) + 1002.9638374527234 + p;
    EXPECT_NEAR(rho, (m * (mna + mcl) + 1000.0) / v, 1e-12);
    EXPECT_FLOAT_EQ(vp::vzero[0][0], 20.0f);  // pair (1, 1): 10 + 3 + 7, as read
}

TEST(Vopo, TwoTwoPairsTakeTheirOwnInteractionForm) {
    // The change of volume between two files differing in one pair's beta1 or beta2 shows which
    // interaction function that pair uses.
    testing::TempDir dir;
    vd::conc_unit = 4;
    const double m = 0.1;
    struct Case {
        const char* what;
        int c, a;       // 1-based pair whose parameter changes
        int which;      // 2 beta1, 3 beta2
        double factor;  // expected volume change per unit change of the parameter / (2RT m^2)
    };
    // Ionic strength of a 0.1 molal 2:2 salt is 0.4, of a 0.1 molal Na2SO4-like 1:2 pair (one
    // each) 0.25; the other slots add 1e-20 terms only.
    const Case cases[] = {
        {"CaSO4 beta1 uses 1.4", 3, 2, 2, g(1.399999976158142, 1.4, 1.959999918937683, 0.4)},
        {"CaSO4 beta2 uses 12", 3, 2, 3, g(12, 12, 144, 0.4)},
        {"NaSO4 beta1 uses 2", 1, 2, 2, g(2, 2, 4, 0.25)},
        {"NaSO4 has no beta2", 1, 2, 3, 0.0},
    };
    for (const Case& c : cases) {
        double conc[8] = {};
        conc[c.c - 1] = m;
        conc[4 + c.a - 1] = m;
        double rho[2], par[2], w = 0.0;
        for (int variant = 0; variant < 2; ++variant) {
            std::string text = parameters();
            if (variant == 1) {
                // Rewrite the pair's field with the parameter raised by 0.5.
                const int record = 1 + 8 + (c.a - 1) * 4 + (c.c - 1);
                std::size_t pos = 0;
                for (int i = 0; i < record; ++i) pos = text.find('\n', pos) + 1;
                double v[5];
                pair_values(c.c, c.a, v);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%12.5E", v[c.which] + 0.5);
                text.replace(pos + 13 * c.which, 12, buf);
            }
            dir.write("parameters", text);
            rho[variant] = vopo_at(conc[0], conc[1], conc[2], conc[3], conc[4], conc[5], conc[6], conc[7]);
            w = m * (vp::dmasmo[c.c - 1] + vp::dmasmo[4 + c.a - 1]);
            par[variant] = c.which == 2 ? vp::beta1[c.c - 1][c.a - 1] : vp::beta2[c.c - 1][c.a - 1];
        }
        const double dv = (w + 1000.0) / rho[1] - (w + 1000.0) / rho[0];
        EXPECT_NEAR(par[1] - par[0], 0.5, 1e-6) << c.what;
        EXPECT_NEAR(dv, 49577.8182340404 * m * m * (par[1] - par[0]) * c.factor, 1e-9 * (1.0 + std::fabs(dv)))
            << c.what;
    }
}

TEST(Vopo, PerLitreCodesMeetTheirFixedPoint) {
    testing::TempDir dir;
    dir.write("parameters", parameters());
    vd::pitzer_epsi = 1.0e-12;
    // Code 5: moles per litre of solution; code 2: grams per litre.
    for (int code : {5, 2}) {
        vd::conc_unit = code;
        const double na = code == 5 ? 2.0 : 2.0 * 22.9898, cl = code == 5 ? 2.0 : 2.0 * 35.453;
        const double rho = vopo_at(na, 0, 0, 0, cl, 0, 0, 0);
        // Per kilogram of water at that density, the molal form gives the same density back.
        const double n_na = code == 5 ? na : na / vp::dmasmo[0];
        const double n_cl = code == 5 ? cl : cl / vp::dmasmo[4];
        const double s = n_na * vp::dmasmo[0] + n_cl * vp::dmasmo[4];
        vd::conc_unit = 4;
        const double mol =
            vopo_at(1000.0 * n_na / (1000.0 * rho - s), 0, 0, 0, 1000.0 * n_cl / (1000.0 * rho - s), 0, 0, 0);
        EXPECT_NEAR(mol, rho, 1e-11) << "code " << code;
    }
    // A tolerance as large as the density returns the first pass: the per-litre amounts as molalities.
    vd::pitzer_epsi = 10.0;
    vd::conc_unit = 5;
    const double first = vopo_at(2.0, 0, 0, 0, 2.0, 0, 0, 0);
    vd::conc_unit = 4;
    EXPECT_EQ(first, vopo_at(2.0, 0, 0, 0, 2.0, 0, 0, 0));
}

TEST(Vopo, ReadsImpliedDecimalsAndEchoesTheTables) {
    testing::TempDir dir;
    dir.write("parameters", parameters(4, 4, 16, "229898"));
    vd::conc_unit = 4;
    newfileunitmod::getunit(vd::ilst);
    ASSERT_EQ(rt::open(vd::ilst, "listing"), 0);
    double d = 0.0;
    vopo(0, 0, 0, 0, 0, 0, 0, 0, 1, d);
    EXPECT_FLOAT_EQ(vp::dmasmo[0], 22.9898f);
    vopo(0, 0, 0, 0, 0, 0, 0, 0, 0, d);  // no echo
    rt::close(vd::ilst);
    const std::string out = dir.read("listing");
    const std::string head =
        "Na     1   22.9898\n"
        "K      1   39.0983\n"
        "Ca     2   40.0780\n"
        "Mg     2   24.3050\n"
        "Cl    -1   35.4530\n"
        "SO4   -2   96.0600\n"
        "HCO3  -1   61.0170\n"
        "CO3   -2   60.0090\n"
        "\n\n"
        "  Salt         V0         10**5 Beta0     10**4 Beta1   10**2 Beta2    10**7 Cv\n"
        "Na  Cl       20.0000         3.0000         4.0000         0.0000         5.0000\n";
    EXPECT_EQ(out.substr(0, head.size()), head);
    int lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 8 + 2 + 1 + 16);
}

TEST(Vopo, InputErrorsNameTheFileAndTheItem) {
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        int code;
        double epsi;
        double cl;
        const char* message;
    };
    const Case cases[] = {
        {"missing", "", 4, 1e-9, 1.0, "Failed to open file: parameters"},
        {"three cations", parameters(3, 4), 4, 1e-9, 1.0,
         "File parameters: 4 cations and 4 anions are needed, read 3 and 4"},
        {"short", parameters(4, 4, 10), 4, 1e-9, 1.0,
         "Error reading file: parameters, record 20: end of file"},
        {"zero tolerance", parameters(), 5, 0.0, 1.0, "needs a positive tolerance pitzer_epsi"},
        {"no water left", parameters(), 2, 1e-9, 5000.0,
         "The density iteration of the brine model does not settle"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        if (!c.text.empty()) dir.write("parameters", c.text);
        vd::conc_unit = c.code;
        vd::pitzer_epsi = c.epsi;
        testing::ChildResult out = testing::run_in_child([&] { vopo_at(c.cl, 0, 0, 0, c.cl, 0, 0, 0); });
        EXPECT_EQ(out.status, 1) << c.what;
        EXPECT_NE(out.err.find(c.message), std::string::npos) << c.what << ": " << out.err;
    }
}

}  // namespace
}  // namespace tnw
