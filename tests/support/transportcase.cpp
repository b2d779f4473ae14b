/*
 * Fills the global model state with the transport part of a test model, then reads back the files
 * a run leaves and judges their mass balances. A case first builds its flow model in the state;
 * add_transport sets the sizes and switches, writes the files once to get its arrays laid out, and
 * fills them for the case's own write. The checks share no data with that setup: they read the
 * "ao." files of the current folder, so they must run there after the simulation, and they report
 * through GoogleTest and verify_row.
 */
#include "support/transportcase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/verify.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

// The order matters: counts and switches go in first, then the early write shapes the arrays, and
// only then are values stored in them. The list of solutes must not be empty, because the zone
// properties are read from its first entry.
void add_transport(const std::vector<Solute>& solutes, double c0,
                   const std::vector<FixedConcentration>& fixed, double twc) {
    const int S = static_cast<int>(solutes.size());
    // Counts list entries, not distinct nodes: zones of 3 and 2 nodes give 5 even when they share
    // a node. The sum has to match the number of entries stored in node_bc1 further down.
    int held = 0;
    for (const FixedConcentration& f : fixed) held += static_cast<int>(f.nodes.size());
    vd::transport = true;
    vd::nspeciesmob = vd::nsptot = S;
    vd::max_sum_nbc1 = std::max(held, 1);
    vd::max_nbc1_conc = 1;
    vd::nbc1tot = held;
    vd::nbc1_zones = static_cast<int>(fixed.size());
    vd::twc = twc;
    // Concentrations at every output time, the transport balance at every step.
    vd::kpconc = 1;
    vd::massbalc = true;
    vd::kpmasbc = 1;
    // The heat species' records of the model file follow from its number.
    for (int i = 1; i <= S; ++i)
        if (solutes[static_cast<std::size_t>(i - 1)].temperature) vd::itemperature = i;
    vd::restolc = 1.0e-12, vd::resreltolc = 1.0e-10;
    // The files once, so that every transport array has the layout the writer gives it.
    write_model_files();

    const int Z = vd::nzones_prop;
    for (int i = 1; i <= S; ++i) {
        const Solute& s = solutes[static_cast<std::size_t>(i - 1)];
        vd::spname(i) = s.name;
        vd::is_temperature(i) = s.temperature;
        vd::diffrac(i) = s.diffusion;
        vd::do_solve_trans(i) = 1;
        vd::specmob(i) = 1;
        vd::npa(i) = static_cast<int>(s.parents.size());
        // The model's arrays count from 1 and the vectors from 0, hence the shift by one. The
        // parent's species number is itself 1-based already and is stored unchanged.
        for (int k = 1; k <= vd::npa(i); ++k) {
            vd::kparen(i, k) = s.parents[static_cast<std::size_t>(k - 1)].first;
            vd::aparen(i, k) = s.parents[static_cast<std::size_t>(k - 1)].second;
        }
        for (int z = 1; z <= Z; ++z) {
            vd::clambda(i, z) = s.decay;
            vd::dkd(i, z) = s.kd;
        }
        // Surface water holds the species without sorption and decays it alike.
        if (vd::overland_flow)
            for (int z = 1; z <= vd::nzones_oprop; ++z) vd::rolf(i, z) = 1.0, vd::clambda_o(i, z) = s.decay;
    }
    // Dispersivities belong to a zone and not to a species, so the first solute's al and at serve
    // all of them; those of later solutes have no effect.
    for (int z = 1; z <= Z; ++z) {
        const Solute& s = solutes.front();
        vd::al(z) = s.al, vd::at(z) = s.at, vd::atv(z) = s.at;
        vd::tort(z) = 1.0;
        vd::tortratio(z, 1) = vd::tortratio(z, 2) = 1.0;
        vd::bdens(z) = 1.0;
    }
    vd::cold.fill(c0);
    vd::cnew.fill(c0);
    // Runs on across the zones, since node_bc1 is one flat list with the zones back to back: zones
    // of 3 and 2 nodes fill entries 1 to 3 and 4 to 5, and nbc1 tells where each ends.
    int k = 1;
    for (std::size_t z = 1; z <= fixed.size(); ++z) {
        const FixedConcentration& f = fixed[z - 1];
        // The model file holds a zone's value for each species of the model: one for a species
        // the model lacks would be written nowhere and the zone held at c0.
        if (f.species < 1 || f.species > S)
            ADD_FAILURE() << "fixed-concentration zone " << z << " names species " << f.species
                          << ", outside 1.." << S;
        const int iz = static_cast<int>(z);
        vd::nbc1(iz) = static_cast<int>(f.nodes.size());
        for (int n : f.nodes) vd::node_bc1(k++) = n;
        vd::nbc1_conc(iz) = 1;
        // A zone fixes all species at its nodes, not just the named one. With two species, c0 = 0
        // and a zone of value 1 for species 2, the stored values are 0 and 1, so species 1 is held
        // at its initial concentration there.
        for (int i = 1; i <= S; ++i) {
            vd::ton_bc1(iz, 1, i) = 0.0;
            vd::toff_bc1(iz, 1, i) = 1.0e30;
            vd::conc_bc1(iz, 1, i) = i == f.species ? f.value : c0;
        }
    }
}

namespace {

// The model of a balance row: the caller's name for it, then the porous-medium nodes of the run in
// the working folder (the values of the species' first concentration file; of any species' when
// none is named) and the steps.
std::string balance_model(const std::string& model, const std::string& species, int steps, double dt) {
    // The dot after the species closes its name, so that the stem of species "a" is not also the
    // beginning of a file name of species "ab".
    const std::vector<std::string> files =
        files_with_stem(species.empty() ? "ao.conc_pm." : "ao.conc_pm." + species + ".");
    // Serves only the label of a verification row, so a run without such files gives 0 nodes here
    // and no failure.
    const std::size_t nodes = files.empty() ? 0 : read_values(files.front()).size();
    char mesh[96];
    std::snprintf(mesh, sizeof mesh, "%zu nodes, %d steps of %g", nodes, steps, dt);
    return model.empty() ? std::string(mesh) : model + ", " + mesh;
}

}  // namespace

std::vector<double> read_concentrations(const std::string& species, int k) {
    return read_concentrations_of("pm", species, k);
}

// The file is opened once just to see that it exists, which turns a missing file into a failure
// naming it. EXPECT_NE is needed because GoogleTest's fatal assertions cannot be used in a
// function that returns a value.
std::vector<double> read_concentrations_of(const std::string& domain, const std::string& species, int k) {
    const std::string name = "ao.conc_" + domain + "." + species + "." + vd::outputtimeindex(k);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    EXPECT_NE(f, nullptr) << "no file " << name;
    if (!f) return {};
    std::fclose(f);
    return read_values(name);
}

// The row counts are asserted first, since the loops below index the columns in step with each
// other. A failed assertion leaves only this function; the calling test goes on.
void expect_transport_balance(const std::string& species, int steps, double dt, const std::string& model) {
    SCOPED_TRACE("transport balance of " + species);
    const Series summary = read_series("ao.mass_balance_summary." + species + ".dat");
    const Series raw = read_series("ao.mass_balance_raw." + species + ".dat");
    const Series cumulative = read_series("ao.mass_balance_cumulative." + species + ".dat");
    ASSERT_EQ(summary.rows.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(cumulative.rows.size(), static_cast<std::size_t>(steps));
    const std::vector<double> stored = summary.column("Tmass"), error = summary.column("error"),
                              raw_error = raw.column("ERROR (NET1-NET2)"), initial = raw.column("Init Mass"),
                              residue = cumulative.column("In+Out-Stored");
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(steps));
    ASSERT_FALSE(initial.empty() || residue.empty());
    double worst = 0.0;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        // The floor avoids a division by zero: with nothing stored, a zero error still passes
        // while a real one gives a huge ratio and fails.
        const double m = std::max(stored[k], 1e-300);
        // The error is a rate, so dt turns it into the mass of the step: 1e-9 with dt = 10 and 0.5
        // stored gives 2e-8, within the limit.
        worst = std::max({worst, std::fabs(error[k]) * dt / m, std::fabs(raw_error[k]) * dt / m});
    }
    EXPECT_LT(worst, 1e-6);
    // Mass that decayed leaves through neither boundary: the raw file's decayed columns (the mass of
    // each step, dissolved and sorbed) close the cumulative balance.
    double decayed = 0.0;
    for (const std::string& name : raw.names)
        if (name.find("decayed") != std::string::npos || name.find("srb/dk") != std::string::npos)
            for (double m : raw.column(name)) decayed += m;
    // Example without boundary flow: 2 units at the start, 0.5 decayed and 1.5 stored give a
    // residue of -1.5, and -1.5 + 2 - 0.5 = 0.
    const double left =
        std::fabs(residue.back() + initial.front() - decayed) / std::max(stored.back(), 1e-300);
    EXPECT_LT(left, 1e-6) << "In + Out - Stored " << residue.back() << ", initial mass " << initial.front()
                          << ", decayed " << decayed;
    const std::string what =
        "transport balance of " + species + " (" + balance_model(model, species, steps, dt) + "): ";
    verify_row(current_case(), what + "largest |NET1 - NET2| dt / stored", worst, 1e-6);
    verify_row(current_case(), what + "In + Out - Stored + initial, over stored", left, 1e-6);
}

// Error and throughflow are both rates here, so no dt enters. This suits steps whose stored mass
// is a poor scale for the error.
void expect_steps_closed_against_throughflow(const std::string& species, int steps, double tolerance) {
    const Series raw = read_series("ao.mass_balance_raw." + species + ".dat");
    ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(steps));
    const std::vector<double> error = raw.column("ERROR (NET1-NET2)");
    for (std::size_t k = 0; k < raw.rows.size(); ++k) {
        double in = 0.0, out = 0.0;
        for (std::size_t j = 0; j < raw.names.size(); ++j) {
            const std::string& n = raw.names[j];
            if (!n.empty() && n.back() == '+') in += raw.rows[k][j];
            // Outflow columns carry negative values, so subtracting makes the sum positive: 3 in
            // and -2.9 out give a throughflow of 3.
            if (!n.empty() && n.back() == '-') out -= raw.rows[k][j];
        }
        const double through = std::max(in, out);
        ASSERT_GT(through, 0.0);
        EXPECT_LT(std::fabs(error[k]) / through, tolerance) << "step " << k + 1;
    }
}

void expect_listing_balance(int steps, double dt, const std::string& model) {
    SCOPED_TRACE("transport balance in the listing");
    std::ifstream lst("ao.lst");
    ASSERT_TRUE(lst.good()) << "no listing ao.lst";
    // The number that follows a report label (the listing writes it from column 80 on).
    auto number = [](const std::string& line, const std::string& label) {
        std::string rest = line.substr(line.find(label) + label.size());
        // strtod does not know Fortran's D exponent and would stop at it, reading "1.5D-03" as
        // 1.5.
        for (char& c : rest)
            if (c == 'D' || c == 'd') c = 'E';
        return std::strtod(rest.c_str(), nullptr);
    };
    // The fluid balance's report uses the same error label: only the species' reports count.
    std::vector<double> stored, error;
    // True from a species' heading to its error line, so each report yields one total and one
    // error, and equal indices in the two vectors mean the same step.
    bool species = false;
    for (std::string line; std::getline(lst, line);) {
        if (line.find("BALANCE SPECIES") != std::string::npos) species = true;
        if (!species) continue;
        for (const char* label : {"   TOTAL MASS", "   TOTAL ENERGY"})
            if (line.rfind(label, 0) == 0) stored.push_back(number(line, label));
        const std::string absolute = "   Absolute: (NET1-NET2)";
        if (line.rfind(absolute, 0) == 0) error.push_back(number(line, absolute)), species = false;
    }
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(error.size(), static_cast<std::size_t>(steps));
    double worst = 0.0;
    for (std::size_t k = 0; k < error.size(); ++k)
        worst = std::max(worst, std::fabs(error[k]) * dt / std::max(stored[k], 1e-300));
    EXPECT_LT(worst, 1e-6);
    verify_row(current_case(),
               "transport balance in the listing (" + balance_model(model, "", steps, dt) +
                   "): largest |NET1 - NET2| dt / stored",
               worst, 1e-6);
}

// The flow model, its properties and the steps must be complete before add_transport, which writes
// the model files from the state.
void write_point_source_case(const PointSourceBox& b) {
    write_case([b] {
        vd::prefix.assign(1, 'a');  // g++ 12 -O2 warns falsely of an overlap when it copies "a" here
        block_model(b.nx, b.ny, b.nz);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::nja = 80 * vd::nn;  // room for the fill of the incomplete factors of a 3-D box
        const double length = (b.nx - 1) * b.sx;
        std::vector<int> inflow, outflow;
        for (int n = 1; n <= vd::nn; ++n) {
            // The faces are found before the scaling below, while coordinates are still whole node
            // counts and compare exactly: with nx = 11 and sx = 0.1 the far face is x = 10 here
            // and about 1 afterwards.
            if (vd::x(n) == 0.0) inflow.push_back(n);
            if (vd::x(n) == b.nx - 1.0) outflow.push_back(n);
            vd::x(n) *= b.sx, vd::y(n) *= b.sy, vd::z(n) *= b.sz;
            // Uses the scaled x, so the initial heads agree with the held ones: gradient times
            // length at the inflow, 0 at the far end.
            vd::hold(n) = b.gradient * (length - vd::x(n));
        }
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0;
            vd::stor(e) = 1.0e-6;
            vd::por(e) = 0.3f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        steps_up_to(b.dt * b.steps, b.dt, {b.dt * b.steps});
        Solute plume;
        plume.al = b.al, plume.at = b.at;
        add_transport({plume}, 0.0, {{{b.source}, 1, 1.0}}, 1.0);
        vd::cvolume = vd::upstrvel = true;
        vd::almax = vd::betmax = vd::gammax = 1.0;
        // Runs after all defaults are in the state, so what a case sets here wins over them.
        b.more();
        CaseModel m;
        m.nodesets = {{"inflow", inflow}, {"outflow", outflow}};
        m.conditions = {held_condition("inflow", 1, "inflow", b.gradient * length),
                        held_condition("outflow", 1, "outflow", 0.0)};
        return m;
    });
}

}  // namespace tnw::testing
