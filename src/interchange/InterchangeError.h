// The one error of converting, exporting and importing: a message for the
// user, in Portuguese, with the library's or the system's own words beside it.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Terminal.h"  // inQuotes

namespace korvana::interchange {

class InterchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace korvana::interchange
