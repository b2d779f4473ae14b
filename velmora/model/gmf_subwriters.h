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
// readmbalolfareas: the area count (a model with areas also needs its area file).
void mbalolfareas();
// polygontrackingmod::initpolygontracking.
void polygontracking();
// trackwateragemod::trackwaterageinit and trackwaterageoutputmod::trackwaterageoutputinit.
void waterage();

}  // namespace tnw::generalmodelfile::subwriters
