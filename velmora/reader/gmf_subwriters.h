// Writers of the records that other subsystems' readers take from the general model file, so that
// a section can be written from the model state in the layout its reader expects. Each writes on
// vr_data::igen what the named reader reads there.
#pragma once

namespace tnw::generalmodelfile::subwriters {

// readexchfluxnodes for the overland and then the channel node sets.
void exchfluxnodes();
// fluidvolumemod::initfluidvolume: the element lists rebuilt from the sets' bit sets.
void fluidvolume();
// readnodalmassstorage: the node lists rebuilt from each set's chosen nodes.
void nodalmassstorage();
// readfluidvolumeconcthresh.
void fluidvolumeconcthresh();
// readzonedmprops.
void zonedmprops();
// readmbalolfareas: the area count and, when there are areas, the area file.
void mbalolfareas();
// polygontrackingmod::initpolygontracking.
void polygontracking();
// trackwateragemod::trackwaterageinit and trackwaterageoutputmod::trackwaterageoutputinit.
void waterage();
// read_biogeo_data, with the initial chemistry file.
void biogeo();

}  // namespace tnw::generalmodelfile::subwriters
