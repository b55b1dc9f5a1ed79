#pragma once

#include <algorithm>

namespace drawserver::window {

// The stretch [t0, t1] of the segment from (ax, ay) to (ax + dx, ay + dy), in its parameter
// from 0 to 1, that lies in the box from (left, top) to (right, bottom), edges included; false
// when no part of it does (Liang-Barsky).
inline bool clipSegment(double ax, double ay, double dx, double dy, double left, double top, double right,
                        double bottom, double& t0, double& t1)
{
    t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - left, right - ax, ay - top, bottom - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace drawserver::window
