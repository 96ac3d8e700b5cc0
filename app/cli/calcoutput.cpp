#include "app/cli/calcoutput.h"

#include <algorithm>
#include <cstdint>

#include "app/cli/filtercli.h"
#include "audio/core/render.h"
#include "calc/drive.h"
#include "calc/evaluate.h"
#include "calc/fit.h"
#include "calc/parallel.h"
#include "calc/sweep.h"
#include "calc/tolerance.h"
#include "doc/core/document.h"
#include "doc/core/export_csv.h"
#include "doc/core/export_spice.h"
#include "model/core/error.h"
#include "model/core/exportnumber.h"
#include "model/core/notation.h"

namespace qm {

namespace {

// "part,value" lines of the values the design is computed with: a part that
// follows a knob at the design's knobs, as the curve and the netlist take it.
std::string PartValues(const TCircuit& stack, const TDesign& stackDesign)
{
    // The generator at the drive's resistance, as the curve takes it.
    const TDrivenCircuit driven(stack, stackDesign);
    const TCircuit& circuit = driven.Circuit();
    const TDesign& design = driven.Design();
    std::string text = "part,value\n";
    for (std::size_t i = 0; i < circuit.parts.size(); ++i)
        if (!circuit.parts[i].fixed)
            text +=
                circuit.IdOf(circuit.parts[i]) + ',' + ExportNumber(PartValueIn(circuit, design, i)) + '\n';
    return text;
}

// The most columns --steps writes.
constexpr std::uint64_t MaxStepColumns = 256;

} // namespace

std::string CalcOutput(const TCalcOptions& o, const TCircuit& circuit, const TDesign& design)
{
    if (o.values)
        return PartValues(circuit, design);
    if (o.render) {
        if (const std::string why = audio::SoundLibraryMissing(); !why.empty())
            RefuseCalcInput("--render needs libsndfile (package libsndfile1): " + why);
        try {
            audio::RenderFile(circuit, design, o.render->first, o.render->second);
        } catch (const Error& e) {
            RefuseCalcInput(e.what());
        }
        return {};
    }
    if (o.filter.Active()) {
        // A knob given its place with --knob stays there, out of the grid.
        std::vector<std::string> held;
        for (const auto& [name, position] : o.knobs)
            held.push_back(name);
        try {
            return FilterOutput(o.filter, circuit, design, held);
        } catch (const KnobGridSizeError& e) {
            RefuseCalcInput(
                std::string(e.what()) +
                (o.circuitFile ? "; give knobs their place with --knob NAME=POS to keep them out of the grid"
                               : ""));
        }
    }
    if (o.netlist)
        return SpiceNetlist(circuit, design);

    if (o.fit) {
        std::string text;
        if (const std::string why = ReadFileUpTo(*o.fit, text, MaxCurveFileBytes, "larger than 10 MiB");
            !why.empty())
            RefuseCalcInput("cannot read curve " + CalcQuote(*o.fit, 4096) + ": " + why);
        TFitRequest request;
        for (const std::string& id : o.fitParts) {
            const TCircuitPart* part = circuit.FindPartById(id);
            request.parts.push_back(part ? part->name : id);
        }
        if (o.fitRange) {
            request.low = o.fitRange->first;
            request.high = o.fitRange->second;
        }
        request.freeGain = o.freeGain;
        request.series = o.fitSeries;
        TFitResult fit;
        try {
            fit = FitToCurve(circuit, design, ReadTargetCurve(text), request);
        } catch (const Error& e) {
            RefuseCalcInput("--fit " + CalcQuote(*o.fit, 4096) + ": " + e.what());
        }
        return PartValues(circuit, fit.design) + "rms_db," + ExportNumber(fit.rmsDb) + '\n';
    }
    if (o.tolerance) {
        const TToleranceBand band =
            ToleranceBand(circuit, design, o.step.value_or(StepMedium), *o.tolerance, o.threads);
        const std::vector<TCsvColumn> columns = {{"level_db", &band.nominal}, {"p5_db", &band.p5},
                                                 {"p50_db", &band.p50},       {"p95_db", &band.p95},
                                                 {"min_db", &band.min},       {"max_db", &band.max}};
        return CurvesToCsv(columns);
    }
    const std::vector<TCalcColumn> wanted = o.columns.value_or(std::vector<TCalcColumn>{TCalcColumn::Level});
    unsigned what = 0;
    for (const TCalcColumn c : wanted)
        what |= c == TCalcColumn::Level ? evLevel : c == TCalcColumn::Phase ? evPhase : evZin;
    // One curve is a fraction of a millisecond; starting the worker threads
    // for it would cost the program more than the work.
    const TSequentialScope oneThread;
    const TCurveSet curves = Evaluate(circuit, design, o.step.value_or(StepMedium), what);

    std::vector<TCsvColumn> columns;
    for (const TCalcColumn c : wanted) {
        if (c == TCalcColumn::Level)
            columns.push_back({"level_db", &curves.level});
        if (c == TCalcColumn::Phase)
            columns.push_back({"phase_deg", &curves.phase});
        if (c == TCalcColumn::Zin) {
            columns.push_back({"zin_ohm", &curves.zin});
            columns.push_back({"zin_phase_deg", &curves.zinPhase});
        }
    }
    return CurvesToCsv(columns);
}

std::string StepsOutput(const TCalcOptions& o, const TCalcCircuit& file)
{
    // Every combination of the steps' values, counted before any is read.
    if (file.steps.empty())
        RefuseCalcInput("--steps: the netlist steps no parameter but its knobs");
    std::uint64_t count = 1;
    for (const TNetlistStep& s : file.steps)
        count = std::min<std::uint64_t>(count * s.values.size(), MaxStepColumns + 1);
    if (count == 0 || count > MaxStepColumns)
        RefuseCalcInput("--steps: the steps make " +
                        (count == 0 ? std::string("no curve")
                                    : "more than " + std::to_string(MaxStepColumns) + " curves"));
    std::vector<std::string> names;
    std::vector<TCurveSet> curves;
    std::vector<std::size_t> at(file.steps.size(), 0);
    for (std::uint64_t k = 0; k < count; ++k) {
        std::string name = "level_db";
        std::vector<std::pair<std::string, double>> values;
        for (std::size_t s = 0; s < file.steps.size(); ++s) {
            const double v = file.steps[s].values[at[s]];
            values.emplace_back(file.steps[s].name, v);
            name += " " + file.steps[s].name + "=" + FloatToEng(v, "");
        }
        TCalcCircuit step = ReadCalcStep(file, values);
        curves.push_back(Evaluate(step.circuit, CalcDesign(step, o), o.step.value_or(StepMedium), evLevel));
        names.push_back(std::move(name));
        // The last step turns fastest.
        for (std::size_t s = file.steps.size(); s-- > 0;) {
            if (++at[s] < file.steps[s].values.size())
                break;
            at[s] = 0;
        }
    }
    std::vector<TCsvColumn> columns;
    for (std::size_t k = 0; k < curves.size(); ++k)
        columns.push_back({names[k].c_str(), &curves[k].level});
    return CurvesToCsv(columns);
}

} // namespace qm
