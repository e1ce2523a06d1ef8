// Reading a source's files within bounds, and their bytes as UTF-8 text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvana::importers {

// A file opened for reading only when it is a regular file: never waits on
// a named pipe or a device. Null (errno set; EINVAL when it is not a regular
// file) otherwise.
std::FILE* openRegularFile(const std::string& path);

// The whole file, refused (ImportError naming it) when it cannot be read or
// holds more than `limit` bytes.
std::string readBounded(const std::string& path, std::uint64_t limit);

// Bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with its mark
// is decoded, valid UTF-8 stays, anything else is Windows-1252, each byte
// one character, so nothing is lost. `Bad` when UTF-16 holds a lone surrogate.
struct Decoded {
    std::string text;
    enum class From { Utf8, Utf16, Cp1252, Bad } from = From::Utf8;
};
Decoded decodeBytes(std::string_view bytes);

// decodeBytes, with the file named in the error for a bad UTF-16 file.
std::string decodeFile(std::string_view bytes, const std::string& file);

// A file's bytes that are not text: a NUL byte in its first 8 KiB, with no
// UTF-16 mark in front.
bool looksBinary(std::string_view bytes);

// The 1-based line of a byte offset.
std::size_t lineAt(std::string_view text, std::size_t offset);

// "16 MB", or "1000 bytes" below a megabyte.
std::string sizeText(std::uint64_t bytes);

// "o arquivo "F", linha N: " in front of a reader's error.
std::string atLine(const std::string& file, std::size_t line);

}  // namespace korvana::importers
