/*
 * Presents the library's built-in circuits as netlists and ties their pots to tone controls.
 * NetlistOf builds the tables for all pages on its first call and afterwards only indexes them;
 * ControlOfPot asks the library each time.
 */
#include "calc/netlist.h"

#include <deque>
#include <string>
#include <vector>

#include "model/core/catalogue.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

const TNetlist& NetlistOf(int circuit)
{
    if (circuit < 0 || circuit >= CircuitCount)
        throw Error("Circuit page " + std::to_string(circuit) + " has no netlist");
    // A view of the library's built-in, whose texts live as long as the program.
    static std::deque<std::string> ids;
    // A deque growing at its end never moves its elements, so the c_str() pointers taken here stay
    // valid; a growing vector would move short strings and leave them dangling.
    static const std::vector<std::vector<TNetPart>> views = [] {
        std::vector<std::vector<TNetPart>> all;
        for (int page = 0; page < CircuitCount; ++page) {
            const TCircuit& c = Library().At(page);
            std::vector<TNetPart> parts;
            for (const TCircuitPart& p : c.parts)
                parts.push_back({ids.emplace_back(c.IdOf(p)).c_str(), p.kind, p.a.c_str(), p.b.c_str(),
                                 p.wiper.empty() ? nullptr : p.wiper.c_str(), p.fixed ? p.value : 0});
            all.push_back(std::move(parts));
        }
        return all;
    }();
    // The spans point into views, which must be complete before they are taken.
    static const std::vector<TNetlist> netlists = [] {
        std::vector<TNetlist> all;
        for (int page = 0; page < CircuitCount; ++page)
            all.push_back({page, views[std::size_t(page)]});
        return all;
    }();
    return netlists[std::size_t(circuit)];
}

} // namespace qm

namespace qm {

// The knob's address gives its index, and 0, 1, 2 become Bass, Mid, Treble. An unknown id, a pot
// without a knob and a fourth knob all end in the throw.
TControl ControlOfPot(int circuit, std::string_view id)
{
    const TCircuit& c = Library().At(circuit);
    const TCircuitPart* pot = c.FindPartById(id);
    const TKnob* knob = pot ? c.KnobOfPot(pot->name) : nullptr;
    // The built-ins' knobs are Bass, Mid and Treble, in that order.
    for (std::size_t i = 0; knob && i < c.knobs.size() && i < 3; ++i)
        if (&c.knobs[i] == knob)
            return TControl(i);
    throw Error("Pot " + std::string(id) + " has no control on page " + std::to_string(circuit));
}

const char* ControlName(TControl control)
{
    switch (control) {
    case TControl::Bass:
        return "bass";
    case TControl::Mid:
        return "mid";
    case TControl::Treble:
        return "treble";
    }
    // Reached only by a value outside the enumerators, such as TControl(3).
    return "";
}

} // namespace qm
