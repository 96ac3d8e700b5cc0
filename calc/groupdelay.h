#pragma once

#include <string>

namespace qm {

// A group delay in milliseconds as the readout shows it: three significant
// digits, the locale's decimal separator, "0.123ms", "-1.05ms", "0ms".
std::string FormatDelay(double ms);
// An axis label at a multiple of `step` ms: as many decimals as the step
// needs, "0.4ms", "-2ms", "0.05ms"; without the unit "0.4", "-2".
std::string FormatMilliseconds(double ms, double step, bool unit = true);

} // namespace qm
