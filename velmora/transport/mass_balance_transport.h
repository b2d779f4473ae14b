// The mass (energy, for heat) balance of one species after an accepted step: the terms from a
// re-assembly in balance mode, the listing table and raw line, the balance series, the flux-node
// files with the detection stop, and the state the next step's balance compares with.
#pragma once

#include <vector>

#include "rt/array.h"

namespace tnw {

// The balance terms of one species in one call, rates over the step: entering > 0, leaving < 0;
// exchange terms > 0 when entering the porous medium (the dual continuum for overland/dual).
struct TransportBalanceTerms {
    double m_fixedconc_in = 0.0;
    double m_fixedconc_out = 0.0;
    double m_fixedhead_in = 0.0;
    double m_fixedhead_out = 0.0;
    double m_flux_out = 0.0;
    double m_fluxnodal_out = 0.0;
    double m_fluxnodalpressure_out = 0.0;
    double m_fluxnodaloutlet_out = 0.0;
    double m_fluxtnw_out = 0.0;
    double m_fluidtransfer_out = 0.0;
    double m_potentialet_out = 0.0;
    double m_criticaldepth_out = 0.0;
    double m_criticaldepthchan_out = 0.0;
    double m_tunnel_out = 0.0;
    double m_zerodepthgradient_out = 0.0;
    double m_seepage_out = 0.0;
    double m_freedrainage_out = 0.0;
    double m_simpledrain_out = 0.0;
    double m_simpleriver_out = 0.0;
    double m_bclink_out = 0.0;
    double m_bclink_in = 0.0;
    double m_rootuptake = 0.0;
    double m_dual2pm_adv = 0.0, m_dual2pm_disp = 0.0, m_pm2dual_adv = 0.0, m_pm2dual_disp = 0.0;
    double m_olf2pm_adv = 0.0, m_olf2pm_disp = 0.0, m_pm2olf_adv = 0.0, m_pm2olf_disp = 0.0;
    double m_olf2dual_adv = 0.0, m_olf2dual_disp = 0.0, m_dual2olf_adv = 0.0, m_dual2olf_disp = 0.0;
    double m_frac2pm_adv = 0.0, m_frac2pm_disp = 0.0, m_pm2frac_adv = 0.0, m_pm2frac_disp = 0.0;
};

// The step's totals of one species' balance that the balance series take.
struct TransportBalanceTotals {
    double in = 0.0;      // IN total (>= 0)
    double out = 0.0;     // OUT total (<= 0)
    double net1 = 0.0;    // net exchange rate
    double net2 = 0.0;    // rate of change of storage
    double abserr = 0.0;  // net1 - net2
};

// Balance of species isp: the terms, then (unless the call belongs to the dissolution phase or
// skips a locked total-dissolved-solids species) the report and the series.
void mass_balance_transport(int isp);

// The terms of species isp by re-assembly with the new concentrations; false when the call ends
// without a report (locked total dissolved solids, dissolution phase).
bool mass_balance_transport_terms(int isp, TransportBalanceTerms& t);

// The result series before the balance table: CSV node fluxes, nodal mass storage rows, threshold
// volumes, top-soil average, then the flux-node files with the detection stop.
void writetransportresultseries(int isp);
// The balance table of the listing and the raw line (under kpmasbc), the format switch, curmass,
// the step's decayed masses, then the balance series and the start-of-step storage.
TransportBalanceTotals writetransportbalance(int isp, const TransportBalanceTerms& t);

// Flux-node files of species isp: text lines, unformatted records, surface/subsurface exchange
// lines; sets the detection flags when a flux-output node's concentration exceeds the threshold.
void writetransportfluxnodes(int isp);
// Summary, cumulative and overland exchange series of species isp, the step-control percentages
// (the largest over the species of the step) and the storage the next step starts from.
void writetransportbalanceseries(int isp, const TransportBalanceTotals& b);

// The balance state one step hands on to the next, species by species: the storage by part at
// the end of the step (the next step's start), the run's initial total, the cumulative in and
// out totals and the storage change since the start; the arrays that the model has.
std::vector<rt::Array<double>*> transportbalancestate();
// That state as a continued run read it from the run it continues, held until the run's first
// balance, which takes it up in place of the initial masses (the first step's assembly computes
// those anew): the balance then goes on as if the run had not stopped. Empty otherwise.
inline std::vector<rt::Array<double>> transportbalanceheld;

}  // namespace tnw
