#include "model/core/symbol.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

TSymbolList SymbolList;

const char* const TaperCodeRule = "has a taper code other than 0, 1 or 2";

namespace {

TEditDialogHook gEditHook;
TEditAppliedHook gAppliedHook = nullptr;
// Counts every change of any component or list, so a design built from them knows when it is stale.
std::atomic<unsigned> gPartsRevision{0};
void PartsChanged()
{
    gPartsRevision.fetch_add(1, std::memory_order_relaxed);
}
TEditRefusedHook gRefusedHook;

const char* const Ohm = "\xCE\xA9";

// "Invalid info text "<info>"[ for <id>]: <reason>".
std::string InfoMessage(std::string_view info, std::string_view id, std::string_view reason)
{
    std::string message = "Invalid info text \"" + std::string(info) + "\"";
    if (!id.empty())
        message += " for " + std::string(id);
    return message + ": " + std::string(reason);
}

// Raised by the info readers; the list adds the identifier to the message.
class InfoError : public Error {
public:
    InfoError(std::string_view info, std::string reason)
        : Error(InfoMessage(info, {}, reason)), Reason(std::move(reason))
    {}
    std::string Reason;
};

std::string TaperCodeReason()
{
    return std::string("it ") + TaperCodeRule;
}

// "|" counts as a line break; CR, LF and CR LF end a line. A final line break
// does not start another (empty) line.
std::vector<std::string_view> SplitInfo(std::string_view info)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < info.size()) {
        const char c = info[i];
        if (c == '|' || c == '\n' || c == '\r') {
            lines.push_back(info.substr(start, i - start));
            if (c == '\r' && i + 1 < info.size() && info[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < info.size())
        lines.push_back(info.substr(start));
    return lines;
}

double ReadValueField(std::string_view info, std::string_view field, const char* what)
{
    double v = 0;
    if (!ReadDecimal(field, v))
        throw InfoError(info, std::string(what) + " \"" + std::string(field) + "\" is not a valid number");
    return v;
}

// `field` of `info` read and held to the range of its quantity; `prefix` leads
// the reason when the field is not the first ("has a DC resistance that ").
double ReadRangedField(std::string_view info, std::string_view field, const char* what, TQuantity quantity,
                       const char* prefix)
{
    const double v = ReadValueField(info, field, what);
    if (const std::string problem = ValueRangeProblem(quantity, v); !problem.empty()) {
        const std::string reason = prefix + problem;
        throw InfoRuleError(InfoMessage(info, {}, reason), reason);
    }
    return v == 0 ? 0.0 : v; // no "-0" reaches the calculation
}

double ParseSingle(std::string_view info, TQuantity quantity)
{
    return ReadRangedField(info, info, "the value", quantity, "");
}

struct TwoFields {
    double value;
    std::string_view second;
};

TwoFields ParseFirstOfTwo(std::string_view info, const char* secondName, TQuantity quantity)
{
    const auto lines = SplitInfo(info);
    if (lines.empty())
        throw InfoError(info, "the value is missing");
    const double value = ReadRangedField(info, lines[0], "the value", quantity, "has a value that ");
    if (lines.size() < 2)
        throw InfoError(info, std::string(secondName) + " after \"|\" is missing");
    return {value, lines[1]};
}

// A third field would be dropped unseen, and the text would not read back as written.
void RefuseExtraFields(std::string_view info)
{
    if (SplitInfo(info).size() > 2) {
        const std::string reason = "has more than two fields separated by \"|\"";
        throw InfoRuleError(InfoMessage(info, {}, reason), reason);
    }
}

std::pair<double, double> ParseInductor(std::string_view info)
{
    const auto f = ParseFirstOfTwo(info, "the DC resistance", TQuantity::Inductance);
    const double r = ReadRangedField(info, f.second, "the DC resistance", TQuantity::Resistance,
                                     "has a DC resistance that ");
    RefuseExtraFields(info);
    return {f.value, r};
}

std::pair<double, std::uint8_t> ParsePot(std::string_view info)
{
    const auto f = ParseFirstOfTwo(info, "the taper code", TQuantity::Resistance);
    // The text itself, not its integer: " 1", "01" or "257" would pass as a code.
    const std::string_view code = f.second;
    if (code.size() != 1 || code[0] < '0' || code[0] > '2')
        throw TaperCodeError(InfoMessage(info, {}, TaperCodeReason()));
    RefuseExtraFields(info);
    return {f.value, std::uint8_t(code[0] - '0')};
}

TQuantity QuantityOf(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Capacitor:
        return TQuantity::Capacitance;
    case TSymbolKind::Inductor:
        return TQuantity::Inductance;
    default:
        return TQuantity::Resistance;
    }
}

// A field of an edit dialog refused, with the reason the user is shown.
struct EditRefusal {
    std::string reason;
};

// Typed text for a message, cut after 40 characters (whole UTF-8 sequences).
std::string Shown(const std::string& text)
{
    std::size_t chars = 0, i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && ++chars > 40)
            return text.substr(0, i) + "...";
    return text;
}

// What the user typed into a dialog field, in engineering notation, held to
// the range of its quantity. `field` names the field when there are two.
double ReadEditField(const std::string& text, TQuantity quantity, const char* field = "")
{
    double v = 0;
    try {
        v = EngToFloat(text);
    } catch (const Error&) {
        throw EditRefusal{std::string(field) + "\"" + Shown(text) +
                          "\" is not a value: type a number, optionally followed by p, n, u, m, k or M, "
                          "e.g. 4.7n or 100k"};
    }
    if (const std::string problem = ValueRangeProblem(quantity, v); !problem.empty())
        throw EditRefusal{std::string(field) + "\"" + Shown(text) + "\" " + problem};
    return v == 0 ? 0.0 : v;
}

// Steps shared by every kind's Edit: fill, show, then apply as one guarded block
// that restores the old state on any failure.
template <typename Apply, typename Restore>
void RunEdit(TSymbol& symbol, TEditFields& fields, Apply apply, Restore restore)
{
    if (!gEditHook || !gEditHook(symbol.Kind(), fields))
        return;
    const std::string oldInfo = symbol.GetInfo();
    try {
        apply();
        PartsChanged();
        const std::string newInfo = symbol.GetInfo();
        if (gAppliedHook)
            gAppliedHook(symbol, oldInfo, newInfo);
    } catch (const EditRefusal& e) {
        // The component keeps its values, and the user learns why.
        restore();
        if (gRefusedHook)
            gRefusedHook(symbol.Kind(), e.reason);
    } catch (...) {
        restore();
    }
}

// Where `id` is, or would go, in the sorted entries.
template <typename Entries>
auto SortedPosition(Entries& entries, std::string_view id)
{
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& e, std::string_view key) { return LessTextNoCase(e.id, key); });
}

} // namespace

unsigned PartsRevision()
{
    return gPartsRevision.load(std::memory_order_relaxed);
}

void SetEditAppliedHook(TEditAppliedHook hook)
{
    gAppliedHook = hook;
}

TEditAppliedHook EditAppliedHook()
{
    return gAppliedHook;
}

void SetEditDialogHook(TEditDialogHook hook)
{
    gEditHook = std::move(hook);
}

void SetEditRefusedHook(TEditRefusedHook hook)
{
    gRefusedHook = std::move(hook);
}

std::string ValueRangeProblem(TQuantity quantity, double value)
{
    struct TRange {
        const char* quantity;
        double min, max;
        const char* limits;
    };
    // Far beyond any real part, and inside what the solvers, the transfer
    // function and the digital filter carry without losing the result.
    static constexpr TRange Ranges[] = {
        {"a resistance", 1e-3, 1e9, "0 or from 1 m\xCE\xA9 to 1 G\xCE\xA9"},
        {"a capacitance", 1e-15, 1e-3, "0 or from 1 fF to 1 mF"},
        {"an inductance", 1e-9, 1e3, "0 or from 1 nH to 1 kH"},
    };
    const TRange& r = Ranges[int(quantity)];
    const std::string rule = std::string(r.quantity) + " must be " + r.limits;
    if (std::isnan(value))
        return "is not a number";
    if (value < 0)
        return "is negative: " + rule;
    if (value != 0 && (value < r.min || value > r.max))
        return "is out of range: " + rule;
    return {};
}

// ---- TSymbol ----------------------------------------------------------------

TSymbol::TSymbol(std::string units, double value, double valueR)
    : FValue(value), FValueR(valueR), FUnits(std::move(units))
{}

std::string TSymbol::GetCaption() const
{
    return FloatToEng(FValue, FUnits);
}

std::string TSymbol::GetName() const
{
    return SymbolList.NameOf(this);
}

void TSymbol::Edit()
{
    TEditFields fields;
    fields.source = GetCaption();
    const double oldValue = FValue;
    RunEdit(
        *this, fields, [&] { FValue = ReadEditField(fields.source, QuantityOf(Kind())); },
        [&] { FValue = oldValue; });
}

// ---- single-value kinds -----------------------------------------------------

TSymbolSingleValue::TSymbolSingleValue(std::string units, double value, const char* typeName,
                                       TSymbolKind kind)
    : TSymbol(std::move(units), value, 0), FTypeName(typeName), FKind(kind)
{}

std::string TSymbolSingleValue::GetInfo() const
{
    return FormatGeneral(FValue);
}

void TSymbolSingleValue::SetInfo(std::string_view info)
{
    FValue = ParseSingle(info, QuantityOf(FKind));
    PartsChanged();
}

void TSymbolSingleValue::CheckInfo(std::string_view info) const
{
    (void)ParseSingle(info, QuantityOf(FKind));
}

std::string TSymbolSingleValue::TypeName() const
{
    return FTypeName;
}

TSymbolKind TSymbolSingleValue::Kind() const
{
    return FKind;
}

TSymbolGenerator::TSymbolGenerator(double value)
    : TSymbolSingleValue(Ohm, value, "Generator", TSymbolKind::Generator)
{}

TSymbolResistor::TSymbolResistor(double value)
    : TSymbolSingleValue(Ohm, value, "Resistor", TSymbolKind::Resistor)
{}

TSymbolCapacitor::TSymbolCapacitor(double value)
    : TSymbolSingleValue("F", value, "Capacitor", TSymbolKind::Capacitor)
{}

// ---- inductor ---------------------------------------------------------------

TSymbolInductor::TSymbolInductor(double value, double dcResistance) : TSymbol("H", value, dcResistance) {}

std::string TSymbolInductor::GetInfo() const
{
    return FormatGeneral(FValue) + "|" + FormatGeneral(FValueR);
}

void TSymbolInductor::SetInfo(std::string_view info)
{
    const auto [value, resistance] = ParseInductor(info);
    PartsChanged();
    FValue = value;
    FValueR = resistance;
}

void TSymbolInductor::CheckInfo(std::string_view info) const
{
    (void)ParseInductor(info);
}
std::string TSymbolInductor::TypeName() const
{
    return "Inductor";
}
TSymbolKind TSymbolInductor::Kind() const
{
    return TSymbolKind::Inductor;
}

void TSymbolInductor::Edit()
{
    TEditFields fields;
    fields.source = GetCaption();
    fields.res = FloatToEng(FValueR, Ohm);
    const double oldValue = FValue, oldResistance = FValueR;
    RunEdit(
        *this, fields,
        [&] {
            FValue = ReadEditField(fields.source, TQuantity::Inductance, "Inductor value ");
            FValueR = ReadEditField(fields.res, TQuantity::Resistance, "DC resistance ");
        },
        [&] {
            FValue = oldValue;
            FValueR = oldResistance;
        });
}

// ---- pot --------------------------------------------------------------------

TSymbolPot::TSymbolPot(double value, std::uint8_t taper) : TSymbol(Ohm, value, 0), FTaper(taper) {}

std::string TSymbolPot::GetInfo() const
{
    return FormatGeneral(FValue) + "|" + std::to_string(unsigned(FTaper));
}

void TSymbolPot::SetInfo(std::string_view info)
{
    const auto [value, taper] = ParsePot(info);
    PartsChanged();
    FValue = value;
    FTaper = taper;
}

void TSymbolPot::CheckInfo(std::string_view info) const
{
    (void)ParsePot(info);
}
std::string TSymbolPot::TypeName() const
{
    return "Potentiometer";
}
TSymbolKind TSymbolPot::Kind() const
{
    return TSymbolKind::Pot;
}

void TSymbolPot::Edit()
{
    TEditFields fields;
    fields.source = GetCaption();
    fields.taper = FTaper;
    const double oldValue = FValue;
    const std::uint8_t oldTaper = FTaper;
    RunEdit(
        *this, fields,
        [&] {
            FValue = ReadEditField(fields.source, TQuantity::Resistance);
            FTaper = std::uint8_t(unsigned(fields.taper) & 0xFFu);
        },
        [&] {
            // The taper is restored too, in case recording the change failed.
            FValue = oldValue;
            FTaper = oldTaper;
        });
}

// ---- TSymbolList ------------------------------------------------------------

TSymbolList::TSymbolList() = default;
TSymbolList::~TSymbolList() = default;

int TSymbolList::Count() const
{
    return int(FEntries.size());
}

const std::string& TSymbolList::Names(int index) const
{
    if (index < 0 || index >= Count())
        throw Error("Index " + std::to_string(index) + " out of range in TSymbolList::Names");
    return FEntries[std::size_t(index)].id;
}

TSymbol* TSymbolList::Objects(int index) const
{
    if (index < 0 || index >= Count())
        throw Error("Index " + std::to_string(index) + " out of range in TSymbolList::Objects");
    return FEntries[std::size_t(index)].object.get();
}

int TSymbolList::IndexOf(std::string_view id) const
{
    const auto it = SortedPosition(FEntries, id);
    return it != FEntries.end() && SameTextNoCase(it->id, id) ? int(it - FEntries.begin()) : -1;
}

int TSymbolList::Add(std::string_view id)
{
    if (const int index = IndexOf(id); index >= 0)
        return index; // duplicates are ignored
    const auto inserted = FEntries.insert(SortedPosition(FEntries, id), Entry{std::string(id), nullptr});
    return int(inserted - FEntries.begin());
}

void TSymbolList::Clear()
{
    PartsChanged();
    FEntries.clear();
}

TSymbol& TSymbolList::Lookup(std::string_view id, const char* operation) const
{
    const int index = IndexOf(id);
    if (index < 0)
        throw Error("Unhandled symbol " + std::string(id) + " in TSymbolList::" + operation);
    TSymbol* symbol = FEntries[std::size_t(index)].object.get();
    if (!symbol)
        throw Error("No object for " + std::string(id) + " in TSymbolList::" + operation);
    return *symbol;
}

void TSymbolList::Edit(std::string_view id)
{
    Lookup(id, "Edit").Edit();
}
std::string TSymbolList::GetCaption(std::string_view id) const
{
    return Lookup(id, "GetCaption").GetCaption();
}
double TSymbolList::GetValue(std::string_view id) const
{
    return Lookup(id, "GetValue").GetValue();
}
double TSymbolList::GetValueR(std::string_view id) const
{
    return Lookup(id, "GetValueR").GetValueR();
}

std::uint8_t TSymbolList::GetPotType(std::string_view id) const
{
    const auto* pot = dynamic_cast<const TSymbolPot*>(&Lookup(id, "GetPotType"));
    if (!pot)
        throw Error(std::string(id) + " is not of type pot in TSymbolList::GetPotType");
    return pot->Taper();
}

std::string TSymbolList::GetPotTypeLabel(std::string_view id) const
{
    switch (GetPotType(id)) {
    case ptLinear:
        return "Linear";
    case ptLogA:
        return "Log A";
    case ptLogB:
        return "Log B";
    default:
        throw Error("Unhandled pot type in TSymbolList::GetPotTypeLabel");
    }
}

std::string TSymbolList::GetInfo(std::string_view id) const
{
    return Lookup(id, "GetInfo").GetInfo();
}

void TSymbolList::SetInfo(std::string_view id, std::string_view info)
{
    TSymbol& symbol = Lookup(id, "SetInfo");
    try {
        symbol.SetInfo(info);
    } catch (const TaperCodeError&) {
        throw TaperCodeError(InfoMessage(info, id, TaperCodeReason()));
    } catch (const InfoRuleError& e) {
        throw InfoRuleError(InfoMessage(info, id, e.Reason()), e.Reason());
    } catch (const InfoError& e) {
        throw Error(InfoMessage(info, id, e.Reason));
    }
}

double TSymbolList::GetPotFraction(std::string_view id, TTrackPos control) const
{
    return TaperFraction(GetPotType(id), control);
}

double TSymbolList::GetPotLower(std::string_view id, TTrackPos control) const
{
    const double r = GetValue(id);
    const double t = GetPotFraction(id, control);
    return r * t + 1;
}

double TSymbolList::GetPotUpper(std::string_view id, TTrackPos control) const
{
    const double r = GetValue(id);
    const double t = GetPotFraction(id, control);
    return r * (1 - t) + 1;
}

std::string TSymbolList::NameOf(const TSymbol* symbol) const
{
    for (const Entry& e : FEntries)
        if (e.object && e.object.get() == symbol)
            return e.id;
    return "#N/A";
}

void TSymbolList::Attach(std::string_view id, std::unique_ptr<TSymbol> symbol)
{
    PartsChanged();
    FEntries[std::size_t(Add(id))].object = std::move(symbol);
}

void TSymbolList::AddGenerator(std::string_view id, double value)
{
    Attach(id, std::make_unique<TSymbolGenerator>(value));
}
void TSymbolList::AddResistor(std::string_view id, double value)
{
    Attach(id, std::make_unique<TSymbolResistor>(value));
}
void TSymbolList::AddCapacitor(std::string_view id, double value)
{
    Attach(id, std::make_unique<TSymbolCapacitor>(value));
}
void TSymbolList::AddInductor(std::string_view id, double value, double dcResistance)
{
    Attach(id, std::make_unique<TSymbolInductor>(value, dcResistance));
}
void TSymbolList::AddPot(std::string_view id, double value, std::uint8_t taper)
{
    Attach(id, std::make_unique<TSymbolPot>(value, taper));
}

// ---- taper law --------------------------------------------------------------

const char* TaperLabel(std::uint8_t taper)
{
    switch (taper) {
    case ptLogA:
        return "Log A";
    case ptLogB:
        return "Log B";
    default:
        return "Linear";
    }
}

const char* UnitOfKind(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Capacitor:
        return "F";
    case TSymbolKind::Inductor:
        return "H";
    default:
        return "\u03a9";
    }
}

double TaperFraction(std::uint8_t taper, TTrackPos control)
{
    return TaperFraction(taper, double(control.Position) / double(control.Max));
}

double TaperFraction(std::uint8_t taper, double x)
{
    switch (taper) {
    case ptLogA:
        return x < 0.5 ? 0.6 * x : 1.4 * x - 0.4;
    case ptLogB:
        return x < 0.5 ? 0.2 * x : 1.8 * x - 0.8;
    default:
        return x;
    }
}

} // namespace qm
