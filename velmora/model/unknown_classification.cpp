// Which flow domain a number of the global unknown vector belongs to, and which porous-medium node
// it stands for. Pure lookups of the unknown numbering; safe from any thread.
#include "velmora/model/unknown_classification.h"

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

struct Match {
    int code;
    const char* flag;
    int node;
};

// The blocks in the order they are tried; the first whose range holds i wins.
Match classify(int i) {
    using namespace vr_data;
    if (i <= nn) return {1, "pm", i};
    struct Block {
        int count, first, last;
        const rt::Array<int>* link;
        int code;
        const char* flag;
    };
    const Block blocks[] = {
        {nndual, dual_s, dual_e, &link_d2pm, 3, "dc"},
        {nnolf, olf_s, olf_e, &link_olf2pm, 4, "of"},
        {nnfrac, frac_s, frac_e, &link_frac2pm, 2, "df"},
        {channn, chanstartnunk, chanendnunk, &chanpmlink, 5, "cf"},
        {wellnn, wellstartnunk, wellendnunk, &wellpmlink, 6, "wf"},
        {tilenn, tilestartnunk, tileendnunk, &tilepmlink, 7, "tf"},
        {numwallnodepm, wallnodestartpm, wallnodeendpm, &linkwallnodepm, 1, "pm"},
    };
    for (const Block& b : blocks) {
        if (b.count > 0 && b.first <= i && i <= b.last) return {b.code, b.flag, (*b.link)(i - b.first + 1)};
    }
    return {1, "pm", i};
}

}  // namespace

int unknowntodomainid(int unknown) {
    return classify(unknown).code;
}

std::string unknowntodomainflag(int unknown) {
    return classify(unknown).flag;
}

int unknowntopmnode(int unknown) {
    return classify(unknown).node;
}

}  // namespace tnw
