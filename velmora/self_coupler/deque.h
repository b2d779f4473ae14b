// A double-ended queue of (time, value) pairs in a growable ring buffer, addressed by position
// from the front (1 = front). One slot of the buffer always stays free.
#pragma once

#include <vector>

#include "velmora/self_coupler/selfcouplertypes.h"

namespace tnw::dequemod {

using selfcouplertypesmod::timevalue;

class deque {
  public:
    void destroydeque();
    bool empty() const { return ifront == iback; }
    int sz() const { return iback >= ifront ? iback - ifront : iback + cap + 1 - ifront; }
    int capacity() const { return cap; }
    timevalue front() const { return values[ifront - 1]; }
    timevalue back() const { return values[(iback == 1 ? cap + 1 : iback - 1) - 1]; }
    void pop_front() { ifront = ifront == cap + 1 ? 1 : ifront + 1; }
    void pop_back() { iback = iback == 1 ? cap + 1 : iback - 1; }
    void push_front_tv(double t, double v);
    void push_front_tvtype(const timevalue& tv) { push_front_tv(tv.time, tv.value); }
    void push_back_tv(double t, double v);
    void push_back_tvtype(const timevalue& tv) { push_back_tv(tv.time, tv.value); }
    void clear() { ifront = iback = 1; }
    double gettime(int i) const { return at(i).time; }
    double getvalue(int i) const { return at(i).value; }
    double fronttime() const { return front().time; }
    double backtime() const { return back().time; }
    double frontvalue() const { return front().value; }
    double backvalue() const { return back().value; }
    void printdeque() const;

    friend deque makedeque(int n);
    friend bool full(const deque& q);
    friend void grow(deque& q);

  private:
    const timevalue& at(int i) const {
        int s = ifront + i - 1;
        if (s > cap + 1) s -= cap + 1;
        return values[s - 1];
    }
    std::vector<timevalue> values = std::vector<timevalue>(1);  // cap + 1 slots, slot k at k - 1
    int ifront = 1;
    int iback = 1;
    int cap = 0;
};

// A new empty deque of capacity max(n, 0).
deque makedeque(int n);
bool full(const deque& q);
// Grows a full deque to ceiling(1.5 cap) (at least 1), keeping the pairs in order; a deque that
// is not full is left alone.
void grow(deque& q);

}  // namespace tnw::dequemod
