// The settings component: an INI file with the semantics of the classic
// Windows INI class. Text is UTF-8 in memory and Windows-1252 on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvana {

// A value that is not a valid 32-bit integer: "'<text>' is not a valid integer value".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file that cannot be written: "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal, or hexadecimal after "$" or "0x"; leading blanks and a sign allowed;
// within the signed 32-bit range. Throws ConversionError otherwise.
std::int32_t strToInt(const std::string& text);
bool tryStrToInt(const std::string& text, std::int32_t& out);

// Windows-1252 <-> UTF-8. Characters Windows-1252 cannot hold become '?'.
std::string cp1252ToUtf8(const std::string& bytes);
std::string utf8ToCp1252(const std::string& utf8);

class IniFile {
public:
    // Reads the file if it exists; touches nothing on disk.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    // Section and key names match without regard to case; values are trimmed.
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    // An integer other than 0 is true; a missing key or a non-integer gives def.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Replaces the key's line in place, or adds the key at the end of its
    // section, or the section at the end of the file. Kept in memory until flush().
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeBool(const std::string& section, const std::string& key, bool value);
    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Writes the whole file at once (temporary file, then rename), CR LF line
    // ends. On failure the old file is left whole and IniWriteError is raised.
    void flush();

private:
    // Index of the line holding the first match of the key, if any.
    std::optional<std::size_t> findKey(const std::string& section, const std::string& key) const;

    std::string path_;
    std::vector<std::string> lines_;  // Windows-1252 bytes, without line ends
    bool dirty_ = false;
    bool unreadable_ = false;  // present but could not be read: never written over
};

}  // namespace korvana
