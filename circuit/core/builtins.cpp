#include "circuit/core/builtins.h"

#include <iterator>
#include <memory>
#include <string>

#include "circuit/core/builtins/definitions.h"
#include "model/core/error.h"

namespace qm {

namespace {

// Tab order of the pages.
constexpr const TBuiltinDef* PageOrder[] = {
    &MarshallBuiltin, &FenderBuiltin, &VoxBuiltin,     &JamesBuiltin,
    &ESeriesBuiltin,  &BenchBuiltin,  &BigMuffBuiltin, &HiwattBuiltin,
};

// The order in which the components enter the list.
constexpr const TBuiltinDef* CatalogueOrder[] = {
    &FenderBuiltin,  &VoxBuiltin,   &MarshallBuiltin, &JamesBuiltin,
    &ESeriesBuiltin, &BenchBuiltin, &BigMuffBuiltin,  &HiwattBuiltin,
};
static_assert(std::size(CatalogueOrder) == std::size(PageOrder), "every built-in enters the list once");

// Each drawing made once, so every library of the built-ins shares it.
std::shared_ptr<const TSchematicDef> DrawingOf(const TBuiltinDef& def)
{
    static const auto drawings = [] {
        std::vector<std::shared_ptr<const TSchematicDef>> all;
        for (const TBuiltinDef* d : PageOrder)
            all.push_back(std::make_shared<const TSchematicDef>(d->drawing()));
        return all;
    }();
    for (std::size_t i = 0; i < std::size(PageOrder); ++i)
        if (PageOrder[i] == &def)
            return drawings[i];
    return std::make_shared<const TSchematicDef>(def.drawing());
}

} // namespace

std::span<const TBuiltinDef* const> BuiltinDefs()
{
    return PageOrder;
}

const TBuiltinDef* FindBuiltinDef(std::string_view key)
{
    for (const TBuiltinDef* def : PageOrder)
        if (key == def->key)
            return def;
    return nullptr;
}

TCircuit MakeBuiltinCircuit(const TBuiltinDef& def)
{
    TCircuit c;
    c.key = def.key;
    c.caption = def.caption;
    c.printedName = def.printedName;
    c.tabName = def.tabName;
    c.letter = def.letter;
    for (const TBuiltinPart& p : def.parts) {
        // Documents name a part by the circuit's letter and its local name.
        if (p.id[0] != def.letter)
            throw Error(std::string("Built-in part ") + p.id + " does not begin with its circuit's letter");
        c.parts.push_back({p.id + 1, p.kind, p.value, p.dcResistance, p.taper, p.label, p.a, p.b, p.wiper});
    }
    for (const TBuiltinFixed& f : def.fixed)
        c.parts.push_back({f.name, TSymbolKind::Resistor, f.ohms, 0, 0, "", f.a, f.b, "", true});
    for (const TBuiltinKnob& k : def.knobs) {
        TKnob knob{k.name, {}};
        if (k.pot)
            knob.pots.push_back(k.pot);
        c.knobs.push_back(std::move(knob));
    }
    for (const char* text : def.extraTexts)
        c.extraTexts.push_back(text);
    c.drawing = DrawingOf(def);
    return c;
}

void BuildCatalogue(TSymbolList& list)
{
    for (const TBuiltinDef* circuit : CatalogueOrder) {
        for (const TBuiltinPart& def : circuit->parts) {
            switch (def.kind) {
            case TSymbolKind::Generator:
                list.AddGenerator(def.id, def.value);
                break;
            case TSymbolKind::Resistor:
                list.AddResistor(def.id, def.value);
                break;
            case TSymbolKind::Pot:
                list.AddPot(def.id, def.value, def.taper);
                break;
            case TSymbolKind::Capacitor:
                list.AddCapacitor(def.id, def.value);
                break;
            case TSymbolKind::Inductor:
                list.AddInductor(def.id, def.value, def.dcResistance);
                break;
            }
        }
    }
}

} // namespace qm
