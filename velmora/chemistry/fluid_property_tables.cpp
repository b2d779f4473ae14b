// The fluid-property tables of a data-check-only run.
#include "velmora/chemistry/fluid_property_tables.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

constexpr const char* table_file = "fluid_properties.txt";
// The synthetic node whose species values the tables set.
constexpr int node = 1;

bool counts(int s) {
    // The same test as the one inside the density and viscosity laws, so the choice of table
    // matches the branch those laws take. The two must be changed together.
    return s > 0 && s <= vd::affects_fluid_props.ubound() && vd::affects_fluid_props(s) != 0;
}

// Ions in the order of the salinity laws, with the reference seawater composition (g per kg of
// solution) and molar masses (g/mol; CO3 is never present).
constexpr int nion = 8;
constexpr double seawater[nion] = {10.752, 0.39, 0.416, 1.295, 19.345, 2.701, 0.145, 0.0};
constexpr double molar_mass[nion] = {22.98977, 39.0983, 40.078, 24.305, 35.453, 96.0626, 61.01744, 1.0};
constexpr const char* ion_label[nion] = {
    "  Na   =", "  K    = ", "  Ca   = ", "  Mg   =", "  Cl   =", "  SO4  =", "  HCO3 = ", "  CO3  = "};

int ion_species(int k) {
    const int s[nion] = {vd::isodium,   vd::ipotassium, vd::icalcium,           vd::imagnesium,
                         vd::ichloride, vd::isulphate,  vd::ihydrogencarbonate, vd::icarbonate};
    // The order must stay that of seawater, molar_mass and ion_label, which share the index k. An
    // ion the model lacks yields its undesignated number, which Tables::set ignores when it is not
    // positive.
    return s[k];
}

// 100 % seawater in the model's concentration unit; all 0 for an unlisted unit.
double seawater_value(int k) {
    const double b = seawater[k], m = molar_mass[k];
    if (k == nion - 1) return 0.0;
    switch (vd::conc_unit) {
        case 1:
            return b;
        case 2:
            // The factor 1.025 turns a kilogram of solution into a liter: chloride at 19.345 g/kg
            // becomes 19.829 g/liter.
            return 1.025 * b;
        case 3:
            return 1.025 * 1.025 * b / m;
        case 4:
            return b / m;
        case 5:
            return 1.025 * b / m;
        default:
            return 0.0;
    }
}

std::string unit_label() {
    // The unit codes must agree with those in seawater_value and in the ion law of
    // fluid_viscosity. An empty label makes write_tables leave out the salinity heading.
    switch (vd::conc_unit) {
        case 1:
            return "g/kg.solution";
        case 2:
            return "g/liter";
        case 3:
            return "mol/kg.solution";
        case 4:
            return "mol/kg.H20";
        case 5:
            return "mol/liter";
        default:
            return "";
    }
}

// Writes table text to one unit and evaluates the property laws on a single synthetic node.
// Callers first put the species values in place with set, then call row or int_row; values persist
// between rows, so a loop need only set what changes. Construction overwrites the model's
// concentrations for that node.
class Tables {
  public:
    // The integer and real first columns are both 12 wide, so both kinds of row line up in the
    // same columns.
    explicit Tables(int unit) : unit_(unit), row_("(g12.3,2g18.9)"), int_row_("(i12,2g18.9)") {
        prepare_node();
    }

    void text(const std::string& t) { rt::write_list(unit_, t); }
    void blank() { rt::write_list(unit_, " "); }
    void label_value(const std::string& label, double v) { rt::write_list(unit_, label, v); }
    void header(const char* h) { text(h); }

    void set(int s, double v) {
        // Species that are not designated are skipped, so callers may pass any ion without
        // checking that the model has it.
        if (s > 0) vd::cnew(static_cast<std::int64_t>(s - 1) * vd::nunk + node) = v;
    }

    // One row: the density of the synthetic node, stored as its fluid density for the ion laws of
    // the viscosity, and the viscosity.
    void row(double first) {
        double d = 0.0, v = 0.0;
        evaluate(d, v);
        rt::write_fmt(unit_, row_, first, d, v);
    }
    void int_row(int first) {
        double d = 0.0, v = 0.0;
        evaluate(d, v);
        rt::write_fmt(unit_, int_row_, first, d, v);
    }

    void species_list() {
        text("Fluid properties are calculated from the following species:");
        const rt::Format f("(a,i3,a,a)");
        for (int s = 1; s <= vd::nspeciesmob; ++s) {
            if (!counts(s)) continue;
            // A species beyond the end of the name array is listed with a blank name rather than
            // read out of range.
            const std::string name = s <= vd::spname.ubound() ? vd::spname(s) : std::string();
            rt::write_fmt(unit_, f, "   Name of Species number ", s, "  : ", rt::padded(name, 50));
        }
    }

    // The eight ion lines at a fraction of seawater, and the same values on the synthetic node.
    void ion_lines(double fraction) {
        for (int k = 0; k < nion; ++k) {
            // The value is printed for every ion, including those the model lacks; only designated
            // ones reach the node and affect the rows.
            const double v = fraction * seawater_value(k);
            label_value(ion_label[k], v);
            set(ion_species(k), v);
        }
    }

  private:
    void evaluate(double& d, double& v) {
        d = fluid_density("new", node);
        // Has to sit between the two calls: the ion law of the viscosity converts concentrations
        // with rhof, and would otherwise use the density of the previous row.
        vd::rhof(node) = d;
        v = fluid_viscosity("new", node);
    }

    // The tables use the concentration and fluid-density vectors as scratch space for one node:
    // the run ends once they are written.
    void prepare_node() {
        // The largest species number that set may receive fixes the size of the concentration
        // vector, so no later set can write past its end.
        int smax = std::max(vd::nsptot, 1);
        for (int s : {vd::irelconc, vd::itemperature, vd::ismfraction, vd::ivisc}) smax = std::max(smax, s);
        for (int k = 0; k < nion; ++k) smax = std::max(smax, ion_species(k));
        // nunk is the stride between species; at 0 every species would share the same element.
        if (vd::nunk < 1) vd::nunk = 1;
        // Last element needed: five species and 1000 unknowns give 4 * 1000 + 1 = 4001.
        const std::int64_t need = static_cast<std::int64_t>(smax - 1) * vd::nunk + node;
        // A vector that already starts at 1 and is long enough is used as it stands, so its values
        // for the synthetic node are overwritten.
        if (!vd::cnew.allocated() || vd::cnew.lbound() != 1 || vd::cnew.ubound() < need)
            check_alloc(vd::cnew.allocate(need), "fluid property table concentrations");
        // Clears what the model's own data left on the node, so that a species no table sets
        // contributes nothing.
        for (int s = 1; s <= smax; ++s) set(s, 0.0);
        if (!vd::rhof.allocated() || vd::rhof.lbound() != 1 || vd::rhof.ubound() < node)
            check_alloc(vd::rhof.allocate(node), "fluid property table densities");
    }

    int unit_;
    rt::Format row_;
    rt::Format int_row_;
};

struct SalinityCase {
    double mass_fraction;
    double seawater_fraction;
    const char* omega_label;
    const char* ion_label;
};
// Both columns describe the same four waters: full seawater is a mass fraction of 0.035, so 10 %
// is 0.0035 and 1000 % is 0.35. The ion values of seawater add up to about 35 g per kg, in line
// with this.
constexpr SalinityCase salinity_cases[4] = {
    {0.0, 0.0, "freshwater: omega =", "freshwater: 0% seawater salinity"},
    {0.0035, 0.1, "brackish water: omega =", "brackish water: 10% seawater salinity"},
    {0.035, 1.0, "seawater: omega =", "seawater: 100% seawater salinity"},
    {0.35, 10.0, "brine: omega =", "brine: 1000% seawater salinity"},
};

void temperature_rows(Tables& t) {
    // 301 rows, both ends included, which cross the changes of viscosity law at 40 and 100
    // degrees.
    for (int k = 0; k <= 300; ++k) {
        t.set(vd::itemperature, k);
        t.row(k);
    }
}

void write_tables(Tables& t) {
    const bool ions = vd::isalt > 0;
    // The order of the tests follows fluid_density, where a flagged relative concentration returns
    // before temperature or salts are looked at.
    if (counts(vd::irelconc)) {
        t.text("FLUID PROPERTIES FOR RELATIVE CONCENTRATION");
        t.blank();
        t.header(R"("c","density","viscosity")");
        double c = 0.0;
        for (;;) {
            t.set(vd::irelconc, c);
            t.row(c);
            // Tested after the row is written, so the table runs one step past cmax: cmax = 20
            // gives steps of 1 and rows from 0 to 21.
            if (c > vd::cmax) break;
            c += vd::cmax / 20.0;
        }
        return;
    }

    if (counts(vd::itemperature)) {
        // Mass fraction goes before the ions, as in the density law, which never reaches the ions
        // when a flagged mass fraction exists.
        if (counts(vd::ismfraction)) {
            t.text("FLUID PROPERTIES FOR SALT MASS FRACTION AND TEMPERATURE");
            t.blank();
            t.header(R"("T","density","viscosity")");
            for (const SalinityCase& sc : salinity_cases) {
                t.blank();
                t.label_value(sc.omega_label, sc.mass_fraction);
                t.set(vd::ismfraction, sc.mass_fraction);
                temperature_rows(t);
            }
        } else if (ions) {
            t.text("FLUID PROPERTIES FOR INDIVIDUAL SPECIES AND TEMPERATURE");
            t.blank();
            t.species_list();
            for (const SalinityCase& sc : salinity_cases) {
                t.blank();
                t.text(sc.ion_label);
                const std::string unit = unit_label();
                if (!unit.empty()) t.text("water salinity [" + unit + "]:");
                // Sets all ions once for the case; the temperature rows that follow change only
                // the temperature.
                t.ion_lines(sc.seawater_fraction);
                t.blank();
                t.header(R"("T","density","viscosity")");
                temperature_rows(t);
            }
        } else {
            t.text("FLUID PROPERTIES FOR TEMPERATURE");
            t.header(R"("T","density","viscosity")");
            temperature_rows(t);
        }
        return;
    }

    // No temperature species counts from here on, so the laws use their default of 25 degrees. If
    // neither mass fraction nor ions apply, nothing is written and the file stays empty.
    if (counts(vd::ismfraction)) {
        t.text("FLUID PROPERTIES FOR SALT MASS FRACTION");
        t.blank();
        t.header(R"("omega","density","viscosity")");
        // Steps and limit in single precision, as the table has always been laid out.
        const double step = static_cast<double>(0.001f), limit = static_cast<double>(0.35001f);
        // The limit lies slightly above 0.35 so that the rounding gathered by repeated addition
        // cannot lose the last row; the table has 351 rows, from 0 to about 0.35.
        for (double omega = 0.0; omega <= limit; omega += step) {
            t.set(vd::ismfraction, omega);
            t.row(omega);
        }
    } else if (ions) {
        t.text("FLUID PROPERTIES FOR INDIVIDUAL SPECIES");
        t.blank();
        t.species_list();
        t.blank();
        const std::string unit = unit_label();
        if (!unit.empty()) t.text("seawater salinity [" + unit + "]:");
        t.ion_lines(1.0);
        t.blank();
        t.header(R"("% seawater salinity","density","viscosity at 25C")");
        for (int p = 0; p <= 1000; p += 5) {
            // Overwrites the full-seawater values left by ion_lines. At p = 50 in g per kg,
            // chloride is 50 * 19.345 / 100 = 9.6725.
            for (int k = 0; k < nion; ++k) t.set(ion_species(k), p * seawater_value(k) / 100.0);
            t.int_row(p);
        }
    }
}

}  // namespace

void write_fluid_props() {
    // A reference concentration of 0 or less would step c by nothing and never end its table;
    // checked before the file is opened so that an earlier table is not lost.
    if (counts(vd::irelconc) && !(vd::cmax > 0.0))
        input_error(
            "Fluid property tables: the maximum relative concentration cmax must be positive, found " +
            rt::rtrim(rt::fmt("(g0)", vd::cmax)) + ".");
    int unit = 0;
    getunit(unit);
    rt::OpenOptions o;
    // An existing table file is discarded on opening, which is why the check above has to come
    // first.
    o.status = rt::OpenStatus::replace;
    o.form = rt::Form::formatted;
    o.access = rt::Access::sequential;
    checkfileopen(rt::open(unit, table_file, o), table_file);
    {
        Tables t(unit);
        write_tables(t);
    }
    freeunit(unit);
}

}  // namespace tnw
