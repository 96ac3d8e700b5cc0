#include "calc/fit.h"

#include <nlopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/core/error.h"
#include "model/core/notation.h"

namespace qm {

namespace {

std::vector<std::string> SplitCsv(std::string_view line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string_view cell = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
            cell.remove_prefix(1);
        while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t' || cell.back() == '\r'))
            cell.remove_suffix(1);
        cells.emplace_back(cell);
        if (comma == std::string_view::npos)
            return cells;
        start = comma + 1;
    }
}

bool Number(const std::string& text, double& v)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(v);
}

// The target's level at `f` on the straight line between its points in log frequency.
double TargetAt(const TTargetCurve& t, double f)
{
    const auto it = std::lower_bound(t.frequency.begin(), t.frequency.end(), f);
    if (it == t.frequency.begin())
        return t.level.front();
    if (it == t.frequency.end())
        return t.level.back();
    const std::size_t i = std::size_t(it - t.frequency.begin());
    const double x0 = std::log(t.frequency[i - 1]), x1 = std::log(t.frequency[i]);
    const double u = (std::log(f) - x0) / (x1 - x0);
    return t.level[i - 1] + u * (t.level[i] - t.level[i - 1]);
}

struct TProblem {
    const TCircuit& circuit;
    const TDesign& start;
    const TTargetCurve& target;
    const TFitRequest& request;
    std::vector<std::size_t> index; // of each fitted part in the design
    int evaluations = 0;

    TDesign With(const double* logValues) const
    {
        TDesign d = start;
        for (std::size_t k = 0; k < index.size(); ++k) {
            d.parts[index[k]].value = std::exp(logValues[k]);
            d.parts[index[k]].userSet = true;
        }
        return d;
    }
};

double Objective(unsigned n, const double* x, double*, void* data)
{
    auto& p = *static_cast<TProblem*>(data);
    ++p.evaluations;
    (void)n;
    const double rms = FitRmsDb(p.circuit, p.With(x), p.target, p.request);
    return std::isfinite(rms) ? rms : 1e6;
}

} // namespace

TTargetCurve ReadTargetCurve(std::string_view text)
{
    if (text.size() > MaxCurveFileBytes)
        throw Error("the curve file is larger than 10 MiB");
    TTargetCurve t;
    std::size_t fColumn = 0, lColumn = 1;
    int lineNo = 0;
    std::size_t pos = 0;
    bool first = true;
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        const std::vector<std::string> cells = SplitCsv(line);
        if (cells.size() == 1 && cells[0].empty())
            continue;
        double f = 0, l = 0;
        const bool numbers = cells.size() > std::max(fColumn, lColumn) && Number(cells[fColumn], f) &&
                             Number(cells[lColumn], l);
        if (!numbers && first) {
            // A header line: the program's own columns where it names them.
            first = false;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i] == "frequency_hz")
                    fColumn = i;
                if (cells[i] == "level_db")
                    lColumn = i;
            }
            continue;
        }
        first = false;
        if (!numbers)
            throw Error("line " + std::to_string(lineNo) +
                        " of the curve file is not a frequency and a level: \"" +
                        std::string(line.substr(0, 60)) + "\"");
        if (f <= 0)
            throw Error("line " + std::to_string(lineNo) +
                        " of the curve file has a frequency that is not positive");
        if (!t.frequency.empty() && f <= t.frequency.back())
            throw Error("line " + std::to_string(lineNo) + " of the curve file: the frequencies must rise");
        t.frequency.push_back(f);
        t.level.push_back(l);
    }
    if (t.frequency.size() < 2)
        throw Error("the curve file holds fewer than two points");
    return t;
}

double FitRmsDb(const TCircuit& circuit, const TDesign& design, const TTargetCurve& target,
                const TFitRequest& request, double* gainDb)
{
    const TCurveSet curves = Evaluate(circuit, design, StepHigh, evLevel);
    std::vector<double> diff;
    for (int a = FirstPoint; a <= LastPoint; ++a) {
        const double f = PointFrequency(a);
        if (f >= request.low && f <= request.high)
            diff.push_back(TargetAt(target, f) - curves.level[a]);
    }
    double gain = 0;
    if (request.freeGain && !diff.empty()) {
        for (double d : diff)
            gain += d;
        gain /= double(diff.size());
    }
    double sum = 0;
    for (double d : diff)
        sum += (d - gain) * (d - gain);
    if (gainDb)
        *gainDb = gain;
    return diff.empty() ? 0 : std::sqrt(sum / double(diff.size()));
}

TFitResult FitToCurve(const TCircuit& circuit, const TDesign& design, const TTargetCurve& target,
                      const TFitRequest& request)
{
    if (!(request.low > 0 && request.high > request.low))
        throw Error("the fit range must run from a lower to a higher frequency");
    if (request.low < target.frequency.front() || request.high > target.frequency.back())
        throw Error("the fit range lies outside the curve's frequencies");
    TProblem p{circuit, design, target, request, {}};
    TFitResult result;
    if (request.parts.empty()) {
        for (std::size_t i = 0; i < circuit.parts.size(); ++i) {
            const TCircuitPart& part = circuit.parts[i];
            if (!part.fixed && !part.expression &&
                (part.kind == TSymbolKind::Resistor || part.kind == TSymbolKind::Capacitor)) {
                p.index.push_back(i);
                result.parts.push_back(part.name);
            }
        }
    } else {
        for (const std::string& name : request.parts) {
            const TCircuitPart* part = circuit.FindPart(name);
            if (!part || part->fixed)
                throw Error("the circuit has no part " + name);
            if (part->kind == TSymbolKind::Pot)
                throw Error(name + " is a pot: a fit changes fixed parts only");
            if (part->kind == TSymbolKind::Generator)
                throw Error(name + " is the source resistance, which a fit leaves alone");
            p.index.push_back(std::size_t(part - circuit.parts.data()));
            result.parts.push_back(part->name);
        }
    }
    if (p.index.empty())
        throw Error("there is no part to fit");
    for (std::size_t i : p.index)
        if (!(design.parts[i].value > 0))
            throw Error(circuit.parts[i].name + " is 0: a fit searches from a value above 0");

    result.startRmsDb = FitRmsDb(circuit, design, target, request);
    const unsigned n = unsigned(p.index.size());
    std::vector<double> lower(n), upper(n), best(n);
    for (unsigned k = 0; k < n; ++k) {
        const double v = std::log(design.parts[p.index[k]].value);
        lower[k] = v - std::log(10.0);
        upper[k] = v + std::log(10.0);
        best[k] = v;
    }
    double bestRms = result.startRmsDb;
    // The start and a few fixed starts spread over the box, so each run is the same.
    const double spread[] = {0.0, 0.5, -0.5, 1.2, -1.2};
    for (const double s : spread) {
        std::vector<double> x(n);
        for (unsigned k = 0; k < n; ++k)
            x[k] =
                std::clamp(std::log(design.parts[p.index[k]].value) + (k % 2 ? -s : s), lower[k], upper[k]);
        nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, n);
        nlopt_set_lower_bounds(opt, lower.data());
        nlopt_set_upper_bounds(opt, upper.data());
        nlopt_set_min_objective(opt, Objective, &p);
        nlopt_set_xtol_rel(opt, 1e-7);
        nlopt_set_ftol_abs(opt, 1e-9);
        nlopt_set_maxeval(opt, 400 * int(n));
        std::vector<double> step(n, 0.3);
        nlopt_set_initial_step(opt, step.data());
        double value = 0;
        const nlopt_result r = nlopt_optimize(opt, x.data(), &value);
        nlopt_destroy(opt);
        if (r > 0 && value < bestRms) {
            bestRms = value;
            best = x;
        }
        if (bestRms < 1e-6)
            break;
    }
    TDesign fitted = p.With(best.data());

    if (request.series) {
        // The series values either side of each fitted value; every combination
        // for a few parts, part by part beyond that. Rounding each on its own is
        // one of the combinations, so the result is never worse than it.
        std::vector<std::array<double, 2>> around(n);
        for (unsigned k = 0; k < n; ++k) {
            const double v = fitted.parts[p.index[k]].value;
            const std::vector<double> near = NearestESeriesValues(v, *request.series, 2);
            around[k] = {near.front(), near.back()};
        }
        auto designOf = [&](unsigned mask) {
            TDesign d = fitted;
            for (unsigned k = 0; k < n; ++k)
                d.parts[p.index[k]].value = around[k][(mask >> k) & 1];
            return d;
        };
        unsigned bestMask = 0;
        double bestDiscrete = std::numeric_limits<double>::infinity();
        if (n <= 10) {
            for (unsigned mask = 0; mask < (1u << n); ++mask) {
                const double rms = FitRmsDb(circuit, designOf(mask), target, request);
                if (rms < bestDiscrete) {
                    bestDiscrete = rms;
                    bestMask = mask;
                }
            }
            fitted = designOf(bestMask);
        } else {
            for (unsigned k = 0; k < n; ++k)
                fitted.parts[p.index[k]].value =
                    SnapToESeries(fitted.parts[p.index[k]].value, *request.series);
            for (bool improved = true; improved;) {
                improved = false;
                for (unsigned k = 0; k < n; ++k)
                    for (const double v : around[k]) {
                        TDesign d = fitted;
                        d.parts[p.index[k]].value = v;
                        if (FitRmsDb(circuit, d, target, request) <
                            FitRmsDb(circuit, fitted, target, request) - 1e-12) {
                            fitted = d;
                            improved = true;
                        }
                    }
            }
        }
    }
    result.design = fitted;
    result.rmsDb = FitRmsDb(circuit, fitted, target, request, &result.gainDb);
    return result;
}

} // namespace qm
