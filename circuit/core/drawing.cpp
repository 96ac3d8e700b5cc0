#include "circuit/core/drawing.h"

#include <array>
#include <string>

#include "model/core/error.h"

namespace qm {

namespace {

using S = TSchSymbol;
using L = TLabelSide;

// Every page shares one drawing space, so text and symbols have the same size
// on all of them.
constexpr double DrawingWidth = 28;
constexpr double DrawingHeight = 26;

// The driving stage at the top left: source from ground up, Zsrc to the input.
void AddDrivingStage(TSchematicDef& d, const char* id, double y, double inX)
{
    d.components.push_back({id, S::Generator, {1.5, y}, {inX, y}, {}, {(1.5 + inX) / 2, y - 0.6}, L::Above});
    d.sources.push_back({{1.5, y + 2.5}, {1.5, y + 6}});
    d.grounds.push_back({1.5, y + 6});
    d.wires.push_back({{1.5, y + 2.5}, {1.5, y}});
}

// Moves a whole drawing, to centre it on the page.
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

TSchematicDef Marshall()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "MG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"MR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"MC1", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"MR2", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"MR5", S::Resistor, {22, 7.5}, {22, 12}, {}, {22.8, 9.75}, L::Right},
                            {"MC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {9.6, 12.0}, L::Below},
                            {"MR3", S::Pot, {16, 11}, {16, 17}, {17.3, 14}, {18.1, 14.4}, L::Right},
                            {"MR4", S::Pot, {16, 17}, {16, 23}, {14.7, 20}, {17.0, 20}, L::Right},
                            {"MC3", S::Capacitor, {6.5, 20}, {14.7, 20}, {}, {10.6, 19.0}, L::Above},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{6.5, 11}, {6.5, 20}},
                                      {{17.3, 14}, {17.3, 17}, {16, 17}},
                                  });
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {16, 17}};
    d.grounds.insert(d.grounds.end(), {{22, 12}, {16, 23}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    return d;
}

TSchematicDef Fender()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "FG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"FR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"FC1", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"FR2", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"FR5", S::Resistor, {22, 7.5}, {22, 12}, {}, {22.8, 9.75}, L::Right},
                            {"FC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {9.6, 12.0}, L::Below},
                            {"FR3", S::Pot, {16, 11}, {16, 17}, {17.3, 14}, {18.1, 14.4}, L::Right},
                            {"FC3", S::Capacitor, {6.5, 17}, {16, 17}, {}, {11.25, 18.0}, L::Below},
                            {"FR4", S::Pot, {16, 17}, {16, 23}, {17.3, 20}, {18.1, 20.4}, L::Right},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{6.5, 11}, {6.5, 17}},
                                      {{17.3, 14}, {17.3, 17}, {16, 17}},
                                      {{17.3, 20}, {17.3, 23}, {16, 23}},
                                  });
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {16, 17}, {16, 23}};
    d.grounds.insert(d.grounds.end(), {{22, 12}, {16, 23}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    return d;
}

TSchematicDef Vox()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "VG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"VR1", S::Resistor, {6.5, 4}, {6.5, 11}, {}, {5.8, 7.5}, L::Left},
                            {"VC3", S::Capacitor, {6.5, 4}, {16, 4}, {}, {11.25, 3.0}, L::Above},
                            {"VR3", S::Pot, {16, 4}, {16, 11}, {17.3, 7.5}, {15.2, 7.5}, L::Left},
                            {"VR5", S::Resistor, {22, 7.5}, {22, 11.5}, {}, {22.8, 9.5}, L::Right},
                            {"VC2", S::Capacitor, {6.5, 11}, {16, 11}, {}, {11.25, 12.0}, L::Below},
                            {"VC1", S::Capacitor, {6.5, 11}, {6.5, 15}, {}, {5.6, 13}, L::Left},
                            {"VR2", S::Resistor, {6.5, 15}, {6.5, 20.5}, {}, {5.8, 17.75}, L::Left},
                            {"VR4", S::Pot, {16, 11}, {16, 19}, {14.7, 15}, {17.0, 15}, L::Right},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{17.3, 7.5}, {26, 7.5}},
                                      {{14.7, 15}, {6.5, 15}},
                                  });
    d.dots = {{22, 7.5}, {6.5, 11}, {16, 11}, {6.5, 15}};
    d.grounds.insert(d.grounds.end(), {{22, 11.5}, {6.5, 20.5}, {16, 19}});
    d.markers = {{{6.5, 4}, "IN", {6.1, 5.35}, L::Left}, {{26, 7.5}, "OUT", {26, 6.9}, L::Above}};
    return d;
}

TSchematicDef James()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "BG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"BR1", S::Resistor, {9, 4}, {9, 8.5}, {}, {9.8, 6.25}, L::Right},
                            {"BR2", S::Pot, {9, 8.5}, {9, 15.5}, {10.3, 12}, {8.3, 12}, L::Left},
                            {"BC1", S::Capacitor, {12, 8.5}, {12, 12}, {}, {12.9, 9.85}, L::Right},
                            {"BC2", S::Capacitor, {12, 12}, {12, 15.5}, {}, {12.9, 14.15}, L::Right},
                            {"BR3", S::Resistor, {9, 15.5}, {9, 20}, {}, {8.3, 17.75}, L::Left},
                            {"BR4", S::Resistor, {15.5, 12}, {20, 12}, {}, {17.95, 11.4}, L::Above},
                            {"BC3", S::Capacitor, {22.5, 4}, {22.5, 8.5}, {}, {23.4, 6.25}, L::Right},
                            {"BR6", S::Pot, {22.5, 8.5}, {22.5, 15.5}, {21.2, 12}, {23.4, 12}, L::Right},
                            {"BC4", S::Capacitor, {22.5, 15.5}, {22.5, 19.5}, {}, {23.4, 17.5}, L::Right},
                            {"BR5", S::Resistor, {23.5, 21}, {23.5, 24.8}, {}, {24.3, 22.9}, L::Right},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 4}, {22.5, 4}},
                                      {{9, 8.5}, {12, 8.5}},
                                      {{10.3, 12}, {15.5, 12}},
                                      {{12, 15.5}, {9, 15.5}},
                                      {{20, 12}, {21.2, 12}},
                                      {{20, 12}, {20, 21}, {26, 21}},
                                  });
    d.dots = {{9, 4}, {9, 8.5}, {12, 12}, {9, 15.5}, {20, 12}, {23.5, 21}};
    d.grounds.insert(d.grounds.end(), {{9, 20}, {22.5, 19.5}, {23.5, 24.8}});
    d.markers = {{{6.5, 4}, "IN", {6.5, 4.6}, L::Below}, {{26, 21}, "OUT", {26, 20.4}, L::Above}};
    return d;
}

TSchematicDef ESeries()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "EG", 4, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"EC2", S::Capacitor, {22, 4}, {22, 8}, {}, {22.9, 6}, L::Right},
                            {"ER1", S::Pot, {22, 8}, {22, 15.5}, {20.7, 11.75}, {22.9, 11.2}, L::Right},
                            {"EC1", S::Capacitor, {22, 15.5}, {22, 19.5}, {}, {22.9, 17.5}, L::Right},
                            {"EC3", S::Capacitor, {13, 4}, {13, 9.5}, {}, {13.9, 6.75}, L::Right},
                            {"ER2", S::Resistor, {9.5, 9.5}, {9.5, 14}, {}, {8.7, 11.75}, L::Left},
                            {"ER3", S::Resistor, {13, 9.5}, {13, 16.5}, {}, {13.9, 11.7}, L::Right},
                            {"ER4", S::Pot, {10, 19}, {16, 19}, {13, 16.5}, {13, 20}, L::Below},
                            {"EC4", S::Capacitor, {16, 19}, {16, 22.5}, {}, {16.9, 20.75}, L::Right},
                            {"ER5", S::Resistor, {13, 16.5}, {19.5, 16.5}, {}, {16.25, 15.8}, L::Above},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 4}, {22, 4}},
                                      {{13, 9.5}, {9.5, 9.5}},
                                      {{19.5, 16.5}, {19.5, 11.75}, {20.7, 11.75}},
                                      {{19.5, 16.5}, {19.5, 21.5}, {26, 21.5}},
                                  });
    d.dots = {{13, 4}, {13, 9.5}, {13, 16.5}, {19.5, 16.5}};
    d.grounds.insert(d.grounds.end(), {{22, 19.5}, {9.5, 14}, {10, 19}, {16, 22.5}});
    d.markers = {{{6.5, 4}, "IN", {6.5, 4.6}, L::Below}, {{26, 21.5}, "OUT", {26, 20.9}, L::Above}};
    d.texts = {{"Treble", {22.9, 13.4}, L::Right}, {"Bass", {13, 22.75}, L::Below}};
    return d;
}

TSchematicDef Bench()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    // The source sits low on the left so the pot labels fit beside the input rail.
    d.components.push_back({"SG", S::Generator, {1.5, 3.4}, {6, 3.4}, {}, {3.75, 2.8}, L::Above});
    d.sources.push_back({{1.5, 20.4}, {1.5, 23.9}});
    d.grounds.push_back({1.5, 23.9});
    d.components.insert(d.components.end(),
                        {
                            {"SR4", S::Resistor, {6, 3.4}, {24, 3.4}, {}, {15, 2.8}, L::Above},
                            {"SR1", S::Pot, {6, 6}, {11.5, 6}, {8.75, 7.3}, {5.4, 6}, L::Left},
                            {"SC1", S::Capacitor, {10.3, 8.5}, {12.8, 8.5}, {}, {11.55, 9.6}, L::Below},
                            {"SL1", S::Inductor, {12.8, 8.5}, {20, 8.5}, {}, {16.25, 9.2}, L::Below},
                            {"SR2", S::Pot, {6, 12.5}, {11.5, 12.5}, {8.75, 13.8}, {5.4, 12.5}, L::Left},
                            {"SL2", S::Inductor, {11, 15}, {20, 15}, {}, {15.5, 15.7}, L::Below},
                            {"SR3", S::Pot, {6, 18.5}, {11.5, 18.5}, {8.75, 19.8}, {5.4, 18.5}, L::Left},
                            {"SC2", S::Capacitor, {12, 21}, {16, 21}, {}, {14, 21.95}, L::Below},
                            {"SR5", S::Resistor, {24, 21}, {24, 24.9}, {}, {24.8, 22.95}, L::Right},
                        });
    d.wires = {
        {{1.5, 20.4}, {1.5, 3.4}},
        {{6, 3.4}, {6, 18.5}},
        {{24, 3.4}, {24, 21}},
        {{24, 3.4}, {26.5, 3.4}},
        {{8.75, 7.3}, {8.75, 8.5}, {10.3, 8.5}},
        {{20, 8.5}, {24, 8.5}},
        {{8.75, 13.8}, {8.75, 15}, {11, 15}},
        {{20, 15}, {24, 15}},
        {{8.75, 19.8}, {8.75, 21}, {12, 21}},
        {{16, 21}, {24, 21}},
    };
    d.dots = {{6, 6}, {6, 12.5}, {24, 3.4}, {24, 8.5}, {24, 15}, {24, 21}};
    d.grounds.insert(d.grounds.end(), {{11.5, 6}, {11.5, 12.5}, {11.5, 18.5}, {24, 24.9}});
    d.markers = {{{6, 3.4}, "IN", {6.4, 4.4}, L::Right}, {{26.5, 3.4}, "OUT", {26.5, 4.0}, L::Below}};
    return d;
}

TSchematicDef BigMuff()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "PG", 11, 6.5);
    d.components.insert(d.components.end(),
                        {
                            {"PC1", S::Capacitor, {6.5, 6}, {14, 6}, {}, {10.25, 5.0}, L::Above},
                            {"PR2", S::Resistor, {14, 6}, {14, 10.5}, {}, {14.8, 8.25}, L::Right},
                            {"PR1", S::Resistor, {6.5, 16}, {14, 16}, {}, {10.25, 16.6}, L::Below},
                            {"PC2", S::Capacitor, {14, 16}, {14, 20.5}, {}, {15.1, 18.25}, L::Right},
                            {"PR3", S::Pot, {19, 6}, {19, 16}, {20.3, 11}, {18.3, 13.4}, L::Left},
                            {"PR4", S::Resistor, {24, 11}, {24, 16.5}, {}, {24.8, 13.75}, L::Right},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{6.5, 6}, {6.5, 16}},
                                      {{14, 6}, {19, 6}},
                                      {{14, 16}, {19, 16}},
                                      {{20.3, 11}, {26.5, 11}},
                                  });
    d.dots = {{14, 6}, {14, 16}, {24, 11}};
    d.grounds.insert(d.grounds.end(), {{14, 10.5}, {14, 20.5}, {24, 16.5}});
    d.markers = {{{6.5, 11}, "IN", {7.0, 11}, L::Right}, {{26.5, 11}, "OUT", {26.5, 10.4}, L::Above}};
    return d;
}

TSchematicDef Hiwatt()
{
    TSchematicDef d{DrawingWidth, DrawingHeight, {}, {}, {}, {}, {}, {}, {}};
    AddDrivingStage(d, "HG", 4, 6);
    d.components.insert(d.components.end(),
                        {
                            {"HC1", S::Capacitor, {6, 4}, {10.5, 4}, {}, {8.25, 3.0}, L::Above},
                            {"HC2", S::Capacitor, {10.5, 4}, {16, 4}, {}, {13.25, 3.0}, L::Above},
                            {"HR2", S::Resistor, {10.5, 4}, {10.5, 10.5}, {}, {9.7, 7.25}, L::Left},
                            {"HR3", S::Pot, {16, 4}, {16, 10.5}, {17.3, 7.25}, {15.2, 7.25}, L::Left},
                            {"HR4", S::Resistor, {17.3, 7.25}, {23, 7.25}, {}, {20.15, 6.6}, L::Above},
                            {"HR8", S::Resistor, {23, 7.25}, {23, 12.5}, {}, {23.8, 9.9}, L::Right},
                            {"HR5", S::Resistor, {16, 10.5}, {16, 14.5}, {}, {16.8, 12.5}, L::Right},
                            {"HR6", S::Pot, {16, 14.5}, {16, 19}, {17.3, 16.75}, {18.0, 16.75}, L::Right},
                            {"HC5", S::Capacitor, {13.5, 14.5}, {13.5, 19}, {}, {12.45, 16.75}, L::Left},
                            {"HR7", S::Pot, {16, 19}, {16, 24}, {17.3, 21.5}, {18.0, 21.5}, L::Right},
                            {"HR1", S::Resistor, {6, 4}, {6, 19}, {}, {5.3, 11.5}, L::Left},
                            {"HC3", S::Capacitor, {6, 19}, {6, 23.5}, {}, {4.9, 21.25}, L::Left},
                            {"HC4", S::Capacitor, {6, 19}, {13.5, 19}, {}, {9.75, 19.9}, L::Below},
                        });
    d.wires.insert(d.wires.end(), {
                                      {{10.5, 10.5}, {16, 10.5}},
                                      {{23, 7.25}, {26.5, 7.25}},
                                      {{16, 14.5}, {13.5, 14.5}},
                                      {{13.5, 19}, {16, 19}},
                                      {{17.3, 16.75}, {17.3, 19}, {16, 19}},
                                      {{17.3, 21.5}, {17.3, 24}, {16, 24}},
                                  });
    d.dots = {{10.5, 4}, {16, 10.5}, {23, 7.25}, {16, 14.5}, {16, 19}, {13.5, 19}, {6, 19}, {16, 24}};
    d.grounds.insert(d.grounds.end(), {{23, 12.5}, {16, 24}, {6, 23.5}});
    d.markers = {{{6, 4}, "IN", {5.6, 5.3}, L::Left}, {{26.5, 7.25}, "OUT", {26.5, 6.6}, L::Above}};
    return d;
}

} // namespace

// The drawing of a built-in circuit by key; nullptr for any other.
std::shared_ptr<const TSchematicDef> BuiltinDrawing(std::string_view key)
{
    static const struct {
        const char* key;
        std::shared_ptr<const TSchematicDef> drawing;
    } all[] = {
        {"marshall", std::make_shared<const TSchematicDef>(Shifted(Marshall(), 0, 0.8))},
        {"fender", std::make_shared<const TSchematicDef>(Shifted(Fender(), 0, 0.8))},
        {"vox", std::make_shared<const TSchematicDef>(Shifted(Vox(), 0, 2.2))},
        {"james", std::make_shared<const TSchematicDef>(James())},
        {"e-series", std::make_shared<const TSchematicDef>(Shifted(ESeries(), 0, 0.6))},
        {"bench", std::make_shared<const TSchematicDef>(Bench())},
        {"big-muff", std::make_shared<const TSchematicDef>(Shifted(BigMuff(), 0, 2))},
        {"hiwatt", std::make_shared<const TSchematicDef>(Hiwatt())},
    };
    for (const auto& d : all)
        if (key == d.key)
            return d.drawing;
    return nullptr;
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
