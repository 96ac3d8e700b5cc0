#include "calc/shown.h"

#include <algorithm>
#include <cmath>

#include "calc/figures.h"

namespace qm {

double LevelAtFrequency(const TCurve& curve, double hz)
{
    // The sweep points stand evenly in log frequency, so a straight line
    // between two of them is a straight line in log f.
    return LevelAt(curve, PointOfFrequency(hz));
}

void ShowTraces(const TCurveStore& store, TLevelView view, TShownTraces& out)
{
    const int count = std::clamp(store.FCount, 1, MaxCurves);
    out.view = view;
    out.count = 0;
    for (int k = 0; k < count; ++k)
        if (k == 0 || !store.FHidden[k])
            out.index[out.count++] = k;
    out.reference = view.difference ? store.ReferenceOrLive() : -1;
    if (!view.Relative()) {
        for (int i = 0; i < out.count; ++i)
            out.level[i] = &store.FLevel[out.index[i]];
        return;
    }
    auto shift = [&](int k) {
        return view.normalise ? LevelAtFrequency(store.FLevel[k], NormalFrequency) : 0.0;
    };
    // The reference is subtracted even when hidden: the view is relative to it.
    const TCurve* ref = out.reference >= 0 ? &store.FLevel[out.reference] : nullptr;
    const double refShift = ref ? shift(out.reference) : 0.0;
    for (int i = 0; i < out.count; ++i) {
        const int k = out.index[i];
        const TCurve& c = store.FLevel[k];
        TCurve& r = out.relative[i];
        const double s = shift(k);
        if (ref)
            for (int n = 0; n < PointCount; ++n)
                r.v[n] = (c.v[n] - s) - (ref->v[n] - refShift);
        else
            for (int n = 0; n < PointCount; ++n)
                r.v[n] = c.v[n] - s;
        out.level[i] = &r;
    }
}

void RelativeAxis(const TShownTraces& shown, int& top, int& bottom)
{
    double hi = 0;
    double lo = 0;
    for (int i = 0; i < shown.count; ++i)
        for (int a = FirstPoint + 1; a <= LastPoint; ++a) {
            const double v = (*shown.level[i])[a];
            if (!std::isfinite(v))
                continue;
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
    // Beyond this a level is a fault upstream, not something to scale to.
    constexpr double Limit = 1e6;
    hi = std::min(hi, Limit);
    lo = std::max(lo, -Limit);
    top = std::max(2, int(2 * std::ceil(hi / 2)));
    bottom = std::min(-2, int(2 * std::floor(lo / 2)));
}

const char* LevelColumn(TLevelView view)
{
    if (view.difference && view.normalise)
        return "level_norm_diff_db";
    if (view.difference)
        return "level_diff_db";
    if (view.normalise)
        return "level_norm_db";
    return "level_db";
}

} // namespace qm
