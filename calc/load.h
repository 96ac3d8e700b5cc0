#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "circuit/core/design.h"

namespace qm {

// The load as a load change in the history carries it: resistance and
// capacitance in shortest round-trip form separated by ";", a part that is off
// left empty (";" is no load at all). Unpacking text it cannot read gives both
// parts off.
std::string PackLoad(const TLoad& load);

// A load part as the user types it: engineering notation ("1M", "100k",
// "220p", "4.7e-10") or the SPICE "meg" for mega in any letter case, pasted
// from a netlist ("1meg"). The value must pass ValueRangeProblem of its
// quantity. Throws Error with the reason, written for the user, that begins
// with the text: "\"abc\" is not a value: ...", "\"-1M\" is negative: ...".
double ReadLoadValue(std::string_view text, bool resistance);
TLoad UnpackLoad(std::string_view text);

} // namespace qm
