// A hand-filled interpreted model for the mixing-cell tests: a chain of porous-medium cells with
// rain on the first and an outflow condition on the last, and the matching set-up file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/hmcsetupwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/outputfiles.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/state.h"
#include "velmora/model/vr_data/time.h"
#include "velmora/model/vr_data/unknowns.h"

namespace tnw::hmc_mod::testfix {

namespace ifmm = interface_flow_model_mod;

inline tnwdomainmod::tnwdomaintype& pm() {
    return ifmm::model.domains(1);
}

// n porous-medium cells 1..n in a line, neighbours both ways, conditions "rain" and "out".
inline void build_chain(int n, int nbc = 2) {
    vr_data::nn = n;
    vr_data::nunk = n;
    vr_data::restart_sim = 0;
    vr_data::appendoutput = false;
    vr_data::do_output = false;
    vr_data::debug_do_output = false;
    ifmm::model = ifmm::model_components{};
    ifmm::model.initmodel(1);
    pm().init("porous medium", "pm", 1, 1, n, n, 2, nbc);
    ifmm::model.setdomainmapping(1, 1);
    for (int i = 1; i <= n; ++i) pm().setunknown(i, i);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) pm().setneighbor(i, i - 1);
        if (i < n) pm().setneighbor(i, i + 1);
    }
    rt::Array<std::string> names(nbc);
    rt::Array<int> types(nbc), doms(nbc);
    const char* nm[] = {"rain", "out", "third", "fourth"};
    for (int k = 1; k <= nbc; ++k) {
        names(k) = nm[k - 1];
        types(k) = 11;
        doms(k) = 1;
    }
    ifmm::model.bc.initbc(nbc, names, types, doms);
    ifmm::model.settimecomponents(1.0, 1.0);
    vr_data::dr_prop.allocate(n);
}

// Steady flow q down the chain: rain q into cell 1, q from each cell to the next, q out of the
// last through "out"; every storage s.
inline void steady_flow(int n, double q, double s) {
    pm().clearbcflux();
    pm().clearneighborflux();
    pm().clearstorage();
    pm().setbcflux(1, 1, q);
    pm().setbcflux(n, 2, -q);
    for (int i = 1; i < n; ++i) {
        pm().updateneighborflux(i, i + 1, -q);
        pm().updateneighborflux(i + 1, i, q);
    }
    for (int i = 1; i <= n; ++i) pm().updatestorage(i, s, 0.0, ifmm::model.dt);
    double mn, mx, sum;
    pm().updatebalance(mn, mx, sum);
}

// The set-up of the issue: one zone Z1 over the chain, fractions Z1_initial and Z1_rain.
inline testing::HmcSetup chain_setup(int n) {
    testing::HmcSetup s;
    s.nn = n;
    s.nnodes = n;
    s.nbcs = 2;
    s.fractions = {{"Z1_initial", 1, false}, {"Z1_rain", 1, false}};
    testing::HmcSetup::Zone z;
    z.name = "Z1";
    for (int i = 1; i <= n; ++i) z.cells.push_back(i);
    s.zones = {z};
    s.substep_method = 2;
    s.class_limit = 1000;
    return s;
}

// A literal text as a death-test pattern.
inline std::string literal(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) r += '\\';
        r += c;
    }
    return r;
}

inline void write_setup(const testing::HmcSetup& s, const std::string& prefix = "abc") {
    testing::write_hmc_setup(prefix + "o.hmc", testing::hmc_setup_records(s));
}

// Runs set-up on a fresh object; units of earlier tests are given back first.
inline void setup(hydraulicmixingcell& h, const std::string& prefix = "abc") {
    newfileunitmod::freeunitall();
    h = hydraulicmixingcell{};
    h.initialise_hmc(prefix, 0);
}

}  // namespace tnw::hmc_mod::testfix

namespace tnw::hmc_mod::testfix {

// The lines of a text file.
inline std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Standard output of f, with the system's own output unit flushed into the capture.
template <class F>
std::string stdout_of(F&& f) {
    rt::flush(rt::stdout_unit);
    ::testing::internal::CaptureStdout();
    f();
    rt::flush(rt::stdout_unit);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace tnw::hmc_mod::testfix
