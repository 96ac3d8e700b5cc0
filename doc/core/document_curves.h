#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/fit.h"

namespace qm {

// A measured curve as a document keeps it: the name it is shown by (the
// file's name at import) and its points, not the file it came from.
struct TMeasuredCurve {
    std::string name;
    TTargetCurve curve;
    bool operator==(const TMeasuredCurve& other) const
    {
        return name == other.name && curve.frequency == other.curve.frequency &&
               curve.level == other.curve.level;
    }
};

// Lines appended to a document: "MeasuredCurve=<name>", then one
// "MeasuredPoint=<frequency>|<level>" per point, numbers that read back
// exactly with the locale's decimal separator, each line ended by CR LF.
// Nothing at all for no curves, so such a document stays as it was.
std::string WriteMeasuredCurves(const std::vector<TMeasuredCurve>& curves);

// The measured curves of a document's text, in file order; lines of other
// keys are left to the document reader. A point before any curve, a point
// that is not two numbers, a frequency that is not positive or does not
// rise, or a curve of fewer than two points is a DocumentError naming the
// line.
std::vector<TMeasuredCurve> ReadMeasuredCurves(std::string_view bytes);

// A name fit for one document line and the legend: control characters become spaces.
std::string MeasuredCurveName(std::string_view fileName);

} // namespace qm
