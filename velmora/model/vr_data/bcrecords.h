// Boundary-related records of the general model file kept in the global model state beside the
// boundary-condition records: time-switched specified-head flags, constrained specified-flux
// faces, hydrostatic columns, river-type nodes and the stress variation of the porous medium.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Number of nodes in the time-switched specified-head flag list (model file).
inline int nhbc1_flag = 0;
// Largest number of switching intervals of a listed node (model file).
inline int max_npanel_hbc1_flag = 0;
// Node number of each listed node (model file).
extern rt::Array<int> hbc1_flag_nn;
// Number of switching intervals of each listed node (model file).
extern rt::Array<int> ninthbc1_flag;
// Start time of interval j of node i (model file).
extern rt::Array2<double> tonhbc1_flag;
// End time of interval j of node i (model file).
extern rt::Array2<double> toffhbc1_flag;
// Flag of interval j of node i (model file).
extern rt::Array2<std::uint8_t> hbc1_flag;

// Number of faces of the constrained specified-flux condition (model file).
inline int num_ffch_faces = 0;
// Constrained specified-flux faces exist (model file reader).
inline bool fflux_constrained_head = false;
// A head limit is interpolated linearly in time towards the next panel's value (model file).
inline bool interpolate_constraint = false;
// Largest number of time panels and of nodes of a constrained face (model file).
inline int max_npanel_ffch = 0;
inline int max_nnodes_ffch = 0;
// Number of time panels of face f (model file).
extern rt::Array<int> npanel_ffch;
// Number of nodes of face f (model file).
extern rt::Array<int> nnodes_ffch;
// Node j of face f (model file).
extern rt::Array2<int> ffch_node;
// Start and end time of panel k of face f (model file).
extern rt::Array2<double> ton_ffch;
extern rt::Array2<double> toff_ffch;
// Head limit of node j of face f in panel k, indexed (f, k, j) (model file).
extern rt::Array3<double> fflux_constr;
// The head limit of node j of face f applies in panel k, indexed (f, k, j) (model file).
extern rt::Array3<std::uint8_t> fflux_constr_flag;
// Node j of face f is held at its head limit (constrained flux condition).
extern rt::Array2<std::uint8_t> h_constr;
// Work value per face node (constrained flux condition).
extern rt::Array2<double> qffch;
// Work flag per unknown (constrained flux condition).
extern rt::Array<std::uint8_t> done_ffch;

// Number of hydrostatic boundary columns (model file).
inline int nhs = 0;
// Number of nodes in column c (model file).
extern rt::Array<int> nvnod;
// Head given for column c at its node vnodlst(c, nvnod(c)) (model file).
extern rt::Array<double> hs_bc;
// Node j of column c, (nhs, nz) (model file).
extern rt::Array2<int> vnodlst;

// Number of river-type nodes (model file).
inline int n_riv = 0;
// Node, river head and river constant of each river-type node (model file).
extern rt::Array<int> j_river;
extern rt::Array<double> head_river;
extern rt::Array<double> river_constant;

// Number of specified-stress-variation entries (model file).
inline int nssv = 0;
// Node and number of stress intervals of entry i (model file).
extern rt::Array<int> jssv;
extern rt::Array<int> nintssv;
// Stress value, start and end time of interval j of entry i, (nssv, max_nintssv) (model file).
extern rt::Array2<double> ssv;
extern rt::Array2<double> tonssv;
extern rt::Array2<double> toffssv;
// Per-node load flag of the stress variation (model file).
extern rt::Array<std::uint8_t> loaded;
// Entry of the stress table naming each node, 0 when none (model file reader).
extern rt::Array<int> lookup_jssv;

// Element stress rate of a hydromechanical run (model file reader).
extern rt::Array<double> stressrateval;
// Number of external stress variation intervals (model file).
inline int nintesv = 0;
// File name (60 characters) and start time of each external stress variation interval (model file).
extern rt::Array<std::string> esvfile;
extern rt::Array<double> tonesv;

}  // namespace tnw::vr_data
