#include "app/cli/calcdesign.h"

#include "doc/core/document.h"
#include "doc/core/document_circuits.h"
#include "circuit/core/builtins.h"
#include "model/core/eseries.h"
#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// The page the document shows or --circuit names, the document applied as
// the app's loader applies it, but checked whole first.
TCalcCircuit ReadPage(const TCalcOptions& o)
{
    // The run's own list: the document and --set edit it as the app's loader
    // and dialogs edit the app's, and nothing outside the run sees it.
    std::unique_ptr<TSymbolList> list;
    if (o.document || !o.sets.empty()) {
        list = std::make_unique<TSymbolList>();
        BuildCatalogue(*list);
    }
    TDocumentPlacement placed{Library().IndexOf("marshall"), {50, 50, 50}};
    TParsedDocument doc;
    // The circuits the document brought in, and the one its page shows.
    std::vector<TParsedOwnCircuit> own;
    const TParsedOwnCircuit* shown = nullptr;
    if (o.document) {
        const std::string& path = *o.document;
        std::string bytes;
        if (const std::string why = ReadDocumentFile(path, bytes); !why.empty())
            RefuseCalcInput("cannot read document " + CalcQuote(path, 4096) + ": " + why);
        try {
            doc = ParseDocument(bytes, *list);
            own = ParseOwnCircuits(bytes);
        } catch (const DocumentError& e) {
            RefuseCalcInput("document " + CalcQuote(path, 4096) + ": " + e.what());
        }
        placed = PlaceDocument(doc, placed);
        ApplyDocumentComponents(doc, *list);
        if (doc.tab)
            for (const TParsedOwnCircuit& c : own)
                if (c.document.source.caption == *doc.tab)
                    shown = &c;
    }
    int page = placed.page;
    if (o.circuit) {
        shown = nullptr;
        page = Library().IndexOfCaption(*o.circuit, true);
        for (const TParsedOwnCircuit& c : own)
            if (page < 0 && !shown && SameTextNoCase(c.document.source.caption, *o.circuit))
                shown = &c;
        if (page < 0 && !shown)
            RefuseCalcInput("unknown circuit " + CalcQuote(*o.circuit));
    }

    // The document writes the two kinds apart: a built-in's parts by their
    // identifiers among all the built-ins' and its knobs as Pos1..Pos3; a
    // circuit it brought in with its own parts and knobs, Pos1..Pos3 being its
    // first three knobs on its page, as the app reads them.
    TCalcCircuit c;
    c.load = doc.load;
    c.drive = doc.drive;
    if (shown) {
        c.circuit = shown->read.circuit;
        c.parts = std::make_unique<TSymbolList>();
        AddCircuitParts(c.circuit, *c.parts);
        for (const auto& [name, info] : shown->document.parts)
            c.parts->SetInfo(c.circuit.IdOf(*c.circuit.FindPart(name)), info);
        c.knobs = shown->document.knobs;
        for (std::size_t i = 0; i < c.knobs.size() && i < 3; ++i)
            if (doc.pos[i] && !o.circuit)
                c.knobs[i].second = ClampPosition(*doc.pos[i]);
    } else {
        c.circuit = Library().At(page);
        c.parts = std::move(list);
        c.knobs = {{"Bass", placed.pos[0]}, {"Mid", placed.pos[1]}, {"Treble", placed.pos[2]}};
    }
    return c;
}

TCalcCircuit ReadNetlistFile(const TCalcOptions& o)
{
    TCalcCircuit c;
    const std::string& path = *o.circuitFile;
    if (const std::string why = ReadDocumentFile(path, c.netlist); !why.empty())
        RefuseCalcInput("cannot read netlist " + CalcQuote(path, 4096) + ": " + why);
    TNetlistOptions& options = c.reading;
    options.fileName = path;
    options.key = "file";
    options.outNode = o.outNode.value_or("out");
    options.source = o.source.value_or("");
    options.files = ReadNetlistFileFromDisk;
    TNetlistCircuit read;
    try {
        read = ReadNetlist(c.netlist, options);
        // A --knob may name any .param whose value lies in 0..1.
        for (const auto& [name, position] : o.knobs)
            if (!read.circuit.FindKnob(name))
                for (const TKnobCandidate& candidate : read.candidates)
                    if (SameTextNoCase(candidate.name, name))
                        options.knobs.push_back(candidate.name);
        if (!options.knobs.empty())
            read = ReadNetlist(c.netlist, options);
    } catch (const NetlistError& e) {
        RefuseCalcInput(e.what());
    }
    for (const std::string& w : read.warnings)
        c.messages += "quillmark-calc: warning: " + w + "\n";
    for (const std::string& n : read.notes)
        c.messages += "quillmark-calc: note: " + n + "\n";
    c.circuit = std::move(read.circuit);
    c.steps = std::move(read.steps);
    return c;
}

// --set ID=INFO of a part by its identifier in `list`, its info text as a
// document stores it.
void SetListedPart(TSymbolList& list, const std::string& set)
{
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos)
        RefuseCalcInput("--set " + CalcQuote(set) + " is not of the form ID=INFO");
    const std::string id = set.substr(0, eq);
    const std::string info = set.substr(eq + 1);
    const int index = list.IndexOf(id);
    if (index < 0 || !list.Objects(index))
        RefuseCalcInput("--set: unknown component " + CalcQuote(id));
    // Typed text is read as the output is written, with "." only: "1,000"
    // must not quietly mean 1.
    if (info.find(',') != std::string::npos)
        RefuseCalcInput("--set: " + list.Names(index) + " value " + CalcQuote(info) +
                        " has a \",\"; numbers on the command line take \".\" as the decimal point");
    try {
        list.SetInfo(list.Names(index), NormaliseInfoSeparators(info));
    } catch (const TaperCodeError&) {
        RefuseCalcInput("--set: " + list.Names(index) + " value " + CalcQuote(info) + " " + TaperCodeRule);
    } catch (const InfoRuleError& e) {
        RefuseCalcInput("--set: " + list.Names(index) + " value " + CalcQuote(info) + " " + e.Reason());
    } catch (const Error&) {
        RefuseCalcInput("--set: " + CalcQuote(info) + " is not a valid " +
                        LowerCaseAscii(list.Objects(index)->TypeName()) + " value for " + list.Names(index));
    }
}

// --set NAME=VALUE of a netlist's part by its name, a plain number.
void SetNamedPart(const TCircuit& circuit, const std::string& set, TDesign& design)
{
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos)
        RefuseCalcInput("--set " + CalcQuote(set) + " is not of the form NAME=VALUE");
    const std::string name = set.substr(0, eq), value = set.substr(eq + 1);
    const TCircuitPart* part = circuit.FindPart(name);
    if (!part || part->fixed)
        RefuseCalcInput("--set: the netlist has no part " + CalcQuote(name));
    // Read as a --set of a built-in's part is, so a number past the doubles
    // meets the range rule below.
    double v = 0;
    if (value.find(',') != std::string::npos || !ReadDecimal(NormaliseInfoSeparators(value), v))
        RefuseCalcInput("--set: " + part->name + " value " + CalcQuote(value) +
                        " is not a number (\".\" as the decimal point)");
    const TQuantity q = part->kind == TSymbolKind::Capacitor  ? TQuantity::Capacitance
                        : part->kind == TSymbolKind::Inductor ? TQuantity::Inductance
                                                              : TQuantity::Resistance;
    if (const std::string problem = ValueRangeProblem(q, v); !problem.empty())
        RefuseCalcInput("--set: " + part->name + " value " + CalcQuote(value) + " " + problem);
    TPartValue* p = design.Part(part->name);
    p->value = v;
    p->userSet = true;
}

} // namespace

TCalcCircuit ReadCalcCircuit(const TCalcOptions& o)
{
    return o.circuitFile ? ReadNetlistFile(o) : ReadPage(o);
}

TCalcCircuit ReadCalcStep(const TCalcCircuit& file, const std::vector<std::pair<std::string, double>>& at)
{
    TCalcCircuit c;
    c.reading = file.reading;
    c.reading.stepAt = at;
    try {
        c.circuit = ReadNetlist(file.netlist, c.reading).circuit;
    } catch (const NetlistError& e) {
        RefuseCalcInput(e.what());
    }
    return c;
}

TDesign CalcDesign(TCalcCircuit& circuit, const TCalcOptions& o)
{
    const TCircuit& c = circuit.circuit;
    TDesign design = DefaultDesign(c);
    for (const auto& [name, position] : circuit.knobs)
        design.SetKnob(name, position);
    const std::pair<const char*, std::optional<int>> named[] = {
        {"Bass", o.bass}, {"Mid", o.mid}, {"Treble", o.treble}};
    for (const auto& [name, position] : named)
        if (position)
            design.SetKnob(name, ClampPosition(*position));
    for (const auto& [name, position] : o.knobs)
        if (!design.SetKnob(name, ClampPosition(position))) {
            std::string known;
            for (const TKnob& k : c.knobs)
                known += (known.empty() ? "" : ", ") + k.name;
            RefuseCalcInput("--knob: the netlist has no knob " + CalcQuote(name) +
                            (known.empty() ? std::string(" (it has none)") : " (its knobs: " + known + ")"));
        }

    // A netlist file's parts go by their names and a number; a page's by the
    // identifiers and info texts its document writes.
    for (const std::string& set : o.sets)
        if (o.circuitFile)
            SetNamedPart(c, set, design);
        else
            SetListedPart(*circuit.parts, set);
    if (circuit.parts)
        design.parts = DesignFromList(c, {}, *circuit.parts).parts;

    design.load = circuit.load;
    if (o.loadR)
        design.load.r = o.loadR;
    if (o.loadC)
        design.load.c = o.loadC;
    design.drive = o.drive.value_or(circuit.drive);

    if (o.snap)
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            const TCircuitPart& part = c.parts[i];
            // A part that follows a knob is a pot's leg, not a part to buy.
            const bool snapped = !part.fixed && !part.expression &&
                                 (part.kind == TSymbolKind::Resistor || part.kind == TSymbolKind::Capacitor ||
                                  part.kind == TSymbolKind::Inductor);
            if (snapped)
                design.parts[i].value = SnapToESeries(design.parts[i].value, *o.snap);
        }
    return design;
}

} // namespace qm
