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
TLoad UnpackLoad(std::string_view text);

} // namespace qm
