// The frames the reading child sends its parent over a pipe. Both sides are
// the same program image, so integers travel in native byte order.
#pragma once

#include <cstdint>

namespace korvana::interchange::frames {

enum : char {
    kRecord = 'R',  // six values
    kError = 'E',   // u32 length, message
    kDone = 'D',    // u32 record count
};

// A value: one kind byte (ParadoxValue::Kind), then an i64, a double, or a
// u32 length and that many bytes, or nothing for no value.

}  // namespace korvana::interchange::frames
