#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/core/error.h"

namespace qm {

enum TPotTaper : std::uint8_t { ptLinear = 0, ptLogA = 1, ptLogB = 2 };

enum class TSymbolKind { Generator, Resistor, Pot, Capacitor, Inductor };

// A taper code enters only as the text "0", "1" or "2" (documents, the command
// line, SetInfo): the window cannot show any other, and every entry refuses
// one with this wording.
extern const char* const TaperCodeRule; // "has a taper code other than 0, 1 or 2"

// What SetInfo and CheckInfo of a pot raise for such a code, so that callers
// can give the rule in their own message.
class TaperCodeError : public Error {
public:
    using Error::Error;
};

// A value or text that is readable but breaks a rule of the component: a value
// out of range, or more fields than the kind takes. Reason() is a predicate
// callers append to their own wording: "is negative: a resistance must be 0 or
// from 1 mΩ to 1 GΩ".
class InfoRuleError : public Error {
public:
    InfoRuleError(const std::string& message, std::string reason) : Error(message), FReason(std::move(reason))
    {}
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

// What a component value or a load value measures.
enum class TQuantity { Resistance, Capacitance, Inductance };

// The values the calculation takes: 0 (a short, or for a capacitor an open
// part) or a magnitude between the bounds, so every output stays finite.
// Empty when `value` is acceptable, else the reason as for InfoRuleError.
std::string ValueRangeProblem(TQuantity quantity, double value);

// What an edit dialog shows when it rolls a value back: the reason, for the
// user. Without a hook a refused edit rolls back silently.
using TEditRefusedHook = std::function<void(TSymbolKind kind, const std::string& reason)>;
void SetEditRefusedHook(TEditRefusedHook hook);

// A tone-control position as the calculation sees it (track bar Position and Max).
struct TTrackPos {
    int Position = 50;
    int Max = 100;
};

// What an edit dialog shows and returns. The core fills it, the GUI's hook shows
// the dialog of `kind` and writes back what the user typed.
struct TEditFields {
    std::string source; // edtSource: value in engineering notation
    std::string res;    // edtRes: inductor DC resistance
    int taper = 0;      // rgStyle item index
};

// Where an accepted edit goes, once the component holds it: the hook records
// the step. A plain function, so that it is set before any constructor runs;
// the history module sets one that records in `History`.
class TSymbol;
using TEditAppliedHook = void (*)(TSymbol& symbol, const std::string& before, const std::string& after);
void SetEditAppliedHook(TEditAppliedHook hook);
TEditAppliedHook EditAppliedHook();
// Rises with every change of any component's value or of any list.
unsigned PartsRevision();

// Shows the modal dialog of the kind; true means OK. Without a hook Edit does nothing.
using TEditDialogHook = std::function<bool(TSymbolKind kind, TEditFields& fields)>;
void SetEditDialogHook(TEditDialogHook hook);

class TSymbol {
public:
    TSymbol(std::string units, double value, double valueR);
    virtual ~TSymbol() = default;
    TSymbol(const TSymbol&) = delete;
    TSymbol& operator=(const TSymbol&) = delete;

    // Opens the dialog of the kind through the hook; on OK applies the fields
    // and hands the change to the edit-applied hook, which records it;
    // unreadable or out-of-range input rolls back and is reported through
    // the refusal hook.
    virtual void Edit();
    virtual std::string GetInfo() const = 0;
    // Reads every field before changing anything: a failing text leaves the
    // component as it was. Throws Error naming the text.
    virtual void SetInfo(std::string_view info) = 0;
    // Throws exactly as SetInfo would, but changes nothing.
    virtual void CheckInfo(std::string_view info) const = 0;
    virtual std::string TypeName() const = 0;
    virtual TSymbolKind Kind() const = 0;

    double GetValue() const { return FValue; }
    double GetValueR() const { return FValueR; }
    const std::string& Units() const { return FUnits; }
    std::string GetCaption() const;
    std::string GetName() const; // identifier in SymbolList, "#N/A" if not there

protected:
    double FValue;
    double FValueR;
    std::string FUnits;
};

// The kinds with one value and nothing after it: generator, resistor, capacitor.
class TSymbolSingleValue : public TSymbol {
public:
    std::string GetInfo() const override;
    void SetInfo(std::string_view info) override;
    void CheckInfo(std::string_view info) const override;
    std::string TypeName() const override;
    TSymbolKind Kind() const override;

protected:
    TSymbolSingleValue(std::string units, double value, const char* typeName, TSymbolKind kind);

private:
    const char* FTypeName;
    TSymbolKind FKind;
};

class TSymbolGenerator : public TSymbolSingleValue {
public:
    explicit TSymbolGenerator(double value);
};

class TSymbolResistor : public TSymbolSingleValue {
public:
    explicit TSymbolResistor(double value);
};

class TSymbolCapacitor : public TSymbolSingleValue {
public:
    explicit TSymbolCapacitor(double value);
};

class TSymbolInductor : public TSymbol {
public:
    TSymbolInductor(double value, double dcResistance);
    void Edit() override;
    std::string GetInfo() const override;
    void SetInfo(std::string_view info) override;
    void CheckInfo(std::string_view info) const override;
    std::string TypeName() const override;
    TSymbolKind Kind() const override;
};

class TSymbolPot : public TSymbol {
public:
    TSymbolPot(double value, std::uint8_t taper);
    std::uint8_t Taper() const { return FTaper; }
    void Edit() override;
    std::string GetInfo() const override;
    void SetInfo(std::string_view info) override;
    void CheckInfo(std::string_view info) const override;
    std::string TypeName() const override;
    TSymbolKind Kind() const override;

private:
    std::uint8_t FTaper;
};

// Sorted, owning, case-insensitive list of components by identifier.
class TSymbolList {
public:
    TSymbolList();
    ~TSymbolList();
    TSymbolList(const TSymbolList&) = delete;
    TSymbolList& operator=(const TSymbolList&) = delete;

    int Count() const;
    const std::string& Names(int index) const;
    TSymbol* Objects(int index) const;
    int IndexOf(std::string_view id) const; // -1 when absent
    // Adds an identifier without an object (duplicates ignored); returns its index.
    int Add(std::string_view id);
    void Clear();

    void Edit(std::string_view id);
    std::string GetCaption(std::string_view id) const;
    double GetValue(std::string_view id) const;
    double GetValueR(std::string_view id) const;
    std::uint8_t GetPotType(std::string_view id) const;
    std::string GetPotTypeLabel(std::string_view id) const;
    std::string GetInfo(std::string_view id) const;
    void SetInfo(std::string_view id, std::string_view info);

    double GetPotFraction(std::string_view id, TTrackPos control) const;
    double GetPotLower(std::string_view id, TTrackPos control) const;
    double GetPotUpper(std::string_view id, TTrackPos control) const;

    std::string NameOf(const TSymbol* symbol) const;

    void AddGenerator(std::string_view id, double value);
    void AddResistor(std::string_view id, double value);
    void AddCapacitor(std::string_view id, double value);
    void AddInductor(std::string_view id, double value, double dcResistance);
    void AddPot(std::string_view id, double value, std::uint8_t taper);

private:
    struct Entry {
        std::string id;
        std::unique_ptr<TSymbol> object;
    };
    TSymbol& Lookup(std::string_view id, const char* operation) const;
    void Attach(std::string_view id, std::unique_ptr<TSymbol> symbol);
    std::vector<Entry> FEntries;
};

// The one component list of the program.
extern TSymbolList SymbolList;

// "Linear", "Log A" or "Log B" for a taper code (any other reads as linear).
const char* TaperLabel(std::uint8_t taper);
// The unit a kind's value is shown in: "F", "H", else "Ω".
const char* UnitOfKind(TSymbolKind kind);

// Taper law: fraction of travel after the taper of code `taper`.
double TaperFraction(std::uint8_t taper, TTrackPos control);
double TaperFraction(std::uint8_t taper, double x); // x = position / max

} // namespace qm
