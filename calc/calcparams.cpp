#include "calc/calcparams.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/responses.h"
#include "circuit/core/builtins.h"
#include "circuit/core/circuit.h"
#include "circuit/core/design.h"
#include "model/core/error.h"

namespace qm {

// A block shared by the whole program. The fills below do not name it: they write to whichever
// block the caller passes.
TCalcParams CalcParams{};

namespace {

// The block's slots by the names the built-ins' definitions give, in slot order.
struct TSlot {
    const char* name;
    double TCalcParams::*member;
};

constexpr TSlot Slots[] = {
    {"R1", &TCalcParams::R1},   {"R1a", &TCalcParams::R1a}, {"R1b", &TCalcParams::R1b},
    {"R2", &TCalcParams::R2},   {"R2a", &TCalcParams::R2a}, {"R2b", &TCalcParams::R2b},
    {"R3", &TCalcParams::R3},   {"R3a", &TCalcParams::R3a}, {"R3b", &TCalcParams::R3b},
    {"R4", &TCalcParams::R4},   {"R4a", &TCalcParams::R4a}, {"R4b", &TCalcParams::R4b},
    {"R5", &TCalcParams::R5},   {"R6", &TCalcParams::R6},   {"R6a", &TCalcParams::R6a},
    {"R6b", &TCalcParams::R6b}, {"R7", &TCalcParams::R7},   {"R8", &TCalcParams::R8},
    {"C1", &TCalcParams::C1},   {"C2", &TCalcParams::C2},   {"C3", &TCalcParams::C3},
    {"C4", &TCalcParams::C4},   {"C5", &TCalcParams::C5},   {"L1", &TCalcParams::L1},
    {"L2", &TCalcParams::L2},   {"RL1", &TCalcParams::RL1}, {"RL2", &TCalcParams::RL2},
    {"Rg", &TCalcParams::Rg},
};
static_assert(std::size(Slots) * sizeof(double) == sizeof(TCalcParams), "every slot has its name");

// The loop routines by the names the definitions give: the built-ins' exact fast path.
struct TRoutine {
    const char* name;
    TResponseFunc response;
};

constexpr TRoutine Routines[] = {
    {"ResponseMarshall", ResponseMarshall}, {"ResponseFender", ResponseFender},
    {"ResponseVox", ResponseVox},           {"ResponseJames", ResponseJames},
    {"ResponseESeries", ResponseESeries},   {"ResponseBench", ResponseBench},
    {"ResponseBigMuff", ResponseBigMuff},   {"ResponseHiwatt", ResponseHiwatt},
};

TResponseFunc RoutineNamed(const char* name)
{
    for (const TRoutine& r : Routines)
        if (name && std::string_view(name) == r.name)
            return r.response;
    return nullptr;
}

std::size_t SlotIndex(const TBuiltinDef& def, const char* name)
{
    for (std::size_t i = 0; i < std::size(Slots); ++i)
        if (std::string_view(name) == Slots[i].name)
            return i;
    throw Error(std::string("The loop routine ") + def.loop + " has no parameter " + name);
}

// Which of a part's values a slot takes.
enum class TSide { Value, Upper, Lower, DcResistance };

struct TSlotSource {
    const char* part = nullptr; // local name; nullptr: the circuit leaves the slot alone
    TSide side = TSide::Value;
};

// A built-in's loop routine and what fills each slot, resolved from its
// definition once, so that a fill looks no names up.
struct TLoopFill {
    const TBuiltinDef* def = nullptr;
    TResponseFunc response = nullptr;
    TSlotSource sources[std::size(Slots)] = {};
};

TLoopFill Resolved(const TBuiltinDef& def)
{
    TLoopFill fill{&def, RoutineNamed(def.loop)};
    for (const TBuiltinPart& p : def.parts) {
        const std::pair<const char*, TSide> named[] = {{p.loop.value, TSide::Value},
                                                       {p.loop.upper, TSide::Upper},
                                                       {p.loop.lower, TSide::Lower},
                                                       {p.loop.dcResistance, TSide::DcResistance}};
        for (const auto& [slot, side] : named)
            if (slot) {
                TSlotSource& source = fill.sources[SlotIndex(def, slot)];
                if (source.part)
                    throw Error(std::string("Two parts fill the loop routine's parameter ") + slot);
                source = {p.id + 1, side};
            }
    }
    return fill;
}

// The loop routine of a circuit key with its slots; nullptr for a circuit without one.
const TLoopFill* LoopFillOf(std::string_view key)
{
    // Each circuit's slots resolved at its first use: a program that computes
    // one circuit resolves one.
    const std::span<const TBuiltinDef* const> defs = BuiltinDefs();
    static const std::unique_ptr<std::once_flag[]> once(new std::once_flag[defs.size()]);
    static std::vector<std::optional<TLoopFill>> fills(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (key == defs[i]->key) {
            std::call_once(once[i], [&] { fills[i] = Resolved(*defs[i]); });
            return fills[i]->response ? &*fills[i] : nullptr;
        }
    return nullptr;
}

double ValueOf(const TCircuit& circuit, const TDesign& design, const TSlotSource& s)
{
    if (s.side == TSide::Upper)
        return PotUpper(circuit, design, s.part);
    if (s.side == TSide::Lower)
        return PotLower(circuit, design, s.part);
    const TPartValue* p = design.Part(s.part);
    if (!p)
        throw Error("The design has no part " + std::string(s.part));
    return s.side == TSide::Value ? p->value : p->dcResistance;
}

} // namespace

bool FillCalcParams(const TCircuit& circuit, const TDesign& design, TCalcParams& params)
{
    const TLoopFill* fill = LoopFillOf(circuit.key);
    if (!fill)
        return false;
    // Slot by slot, straight into the block: a failed lookup leaves the slots
    // before it new and the rest as they were.
    for (std::size_t i = 0; i < std::size(Slots); ++i)
        if (fill->sources[i].part)
            params.*Slots[i].member = ValueOf(circuit, design, fill->sources[i]);
    return true;
}

TResponseFunc ResponseOf(std::string_view key)
{
    const TLoopFill* fill = LoopFillOf(key);
    return fill ? fill->response : nullptr;
}

} // namespace qm
