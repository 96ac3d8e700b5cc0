#pragma once

// The drawings of the circuit pages, as plain tables (each built-in's in its
// own file, builtins/). Coordinates are in grid units of the page's drawing
// space (x to the right, y downwards); the page scales them uniformly to its
// size. No Qt here: the tables are pure data.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

struct TGridPt {
    double x = 0;
    double y = 0;
    friend bool operator==(const TGridPt&, const TGridPt&) = default;
};

// How a component is drawn. A pot used as a variable resistor is a Pot whose
// wiper point is wired to one of its ends in the wire list.
enum class TSchSymbol {
    Generator, // the driving stage's source resistance (a resistor marked Zsrc)
    Resistor,
    Pot, // resistor with a wiper arrow from `wiper` onto the body
    Capacitor,
    Inductor, // coil with its DC resistance drawn in series
};

// Where a text block sits relative to its anchor point.
enum class TLabelSide {
    Right, // block starts at the anchor, centred vertically, text left-aligned
    Left,  // block ends at the anchor, centred vertically, text right-aligned
    Above, // block's bottom centre at the anchor, text centred
    Below, // block's top centre at the anchor, text centred
};

struct TSchComponent {
    const char* id; // document identifier, "FR2"
    TSchSymbol symbol;
    TGridPt a, b;  // terminals; a to b is horizontal or vertical, the body sits centred between them
    TGridPt wiper; // pots: wiper terminal, beside the centre of the body
    TGridPt label; // anchor of the text block: schematic text, then the value
    TLabelSide side;
};

using TSchWire = std::vector<TGridPt>; // polyline

// The ideal source of the driving stage, drawn as a circle between two terminals.
struct TSchSource {
    TGridPt plus, minus;
};

// Input and output terminals, drawn as open circles with a text.
struct TSchMarker {
    TGridPt at;
    const char* text; // "IN", "OUT"
    TGridPt label;
    TLabelSide side;
};

// A fixed text of the page not tied to one component ("Treble", "Bass").
struct TSchText {
    const char* text;
    TGridPt at;
    TLabelSide side;
};

struct TSchematicDef {
    double width, height; // extent of the drawing space in grid units
    std::vector<TSchComponent> components;
    std::vector<TSchWire> wires;
    std::vector<TGridPt> dots;    // junctions of three or more conductors
    std::vector<TGridPt> grounds; // ground symbols hang below these points
    std::vector<TSchSource> sources;
    std::vector<TSchMarker> markers;
    std::vector<TSchText> texts;
};

// Every built-in's page shares one drawing space, so text and symbols have the
// same size on all of them.
inline constexpr double DrawingWidth = 28;
inline constexpr double DrawingHeight = 26;
// A built-in's driving stage at the top left: the source from ground up, Zsrc
// (component `id`) at height `y` to the input at `inX`.
void AddDrivingStage(TSchematicDef& d, const char* id, double y, double inX);
// The whole drawing moved, to centre it on the page.
TSchematicDef Shifted(TSchematicDef d, double dx, double dy);

// Body length of a component symbol along its axis, in grid units; the rest of
// the span between its terminals is drawn as leads.
double SymbolBodyLength(TSchSymbol symbol);
// Half width of a symbol across its axis, in grid units.
double SymbolHalfWidth(TSchSymbol symbol);

} // namespace qm
