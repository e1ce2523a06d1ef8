// Whole files as bytes, for tests that check what is on disk.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace korvana::testing {

inline std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace korvana::testing
