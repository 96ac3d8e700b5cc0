#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// The program's one exception type. Its message is what the user sees in the
// error box, so it is written for people, not for a log.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qm
