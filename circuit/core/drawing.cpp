#include "circuit/core/drawing.h"

namespace qm {

void AddDrivingStage(TSchematicDef& d, const char* id, double y, double inX)
{
    d.components.push_back(
        {id, TSchSymbol::Generator, {1.5, y}, {inX, y}, {}, {(1.5 + inX) / 2, y - 0.6}, TLabelSide::Above});
    d.sources.push_back({{1.5, y + 2.5}, {1.5, y + 6}});
    d.grounds.push_back({1.5, y + 6});
    d.wires.push_back({{1.5, y + 2.5}, {1.5, y}});
}

TSchematicDef Shifted(TSchematicDef d, double dx, double dy)
{
    auto move = [&](TGridPt& p) {
        p.x += dx;
        p.y += dy;
    };
    for (auto& c : d.components) {
        move(c.a);
        move(c.b);
        move(c.wiper);
        move(c.label);
    }
    for (auto& w : d.wires)
        for (auto& p : w)
            move(p);
    for (auto& p : d.dots)
        move(p);
    for (auto& p : d.grounds)
        move(p);
    for (auto& s : d.sources) {
        move(s.plus);
        move(s.minus);
    }
    for (auto& m : d.markers) {
        move(m.at);
        move(m.label);
    }
    for (auto& t : d.texts)
        move(t.at);
    return d;
}

double SymbolBodyLength(TSchSymbol symbol)
{
    switch (symbol) {
    case TSchSymbol::Capacitor:
        return 0.36;
    case TSchSymbol::Inductor:
        return 3.8;
    default:
        return 2.4;
    }
}

double SymbolHalfWidth(TSchSymbol symbol)
{
    switch (symbol) {
    case TSchSymbol::Capacitor:
        return 0.78;
    case TSchSymbol::Inductor:
        return 0.45;
    default:
        return 0.42;
    }
}

} // namespace qm
