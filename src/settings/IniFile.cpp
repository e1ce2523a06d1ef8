#include "settings/IniFile.h"

#include "files/NewFile.h"
#include "text/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace korvana {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Case folding of a Windows-1252 byte: A-Z, the accented capitals C0..DE
// (except the multiplication sign) and the capitals S/Z/OE with caron, Y diaeresis.
unsigned char foldByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// "[name]" after optional blanks: the name between the brackets, trimmed.
bool sectionName(std::string_view line, std::string_view& name) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value": not a comment, split at the first '='.
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return true;
}

// Text for one line of the file: line breaks inside it would split it.
std::string oneLine(const std::string& utf8) {
    std::string s = utf8ToCp1252(utf8);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace

bool tryStrToInt(const std::string& text, std::int32_t& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return false;

    // Hexadecimal gives a 32-bit pattern (so $FFFFFFFF is -1); decimal must fit
    // the signed range.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t v = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (v > limit) return false;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    if (negative) bits = 0u - bits;
    out = static_cast<std::int32_t>(bits);
    return true;
}

std::int32_t strToInt(const std::string& text) {
    std::int32_t v;
    if (!tryStrToInt(text, v)) throw ConversionError("'" + text + "' is not a valid integer value");
    return v;
}

std::string cp1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, cp1252CodePoint(b));
    }
    return out;
}

std::string utf8ToCp1252(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::string_view s(utf8);
    std::size_t i = 0;
    while (i < s.size()) {
        long cp = decodeUtf8(s, i);
        int b = cp < 0 ? -1 : cp1252ByteOf(static_cast<char32_t>(cp));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Missing is an empty file; present but unreadable must never be
        // written over with only what we know.
        unreadable_ = errno != ENOENT && errno != ENOTDIR;
        return;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            unreadable_ = true;
            ::close(fd);
            return;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);

    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' && data[i] != '\n') continue;
        lines_.emplace_back(data, start, i - start);
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < data.size()) lines_.emplace_back(data, start);
}

std::optional<std::size_t> IniFile::findKey(const std::string& section, const std::string& key) const {
    const std::string sec = utf8ToCp1252(section);
    const std::string k = utf8ToCp1252(key);
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name, lineKey, value;
        if (sectionName(lines_[i], name))
            inSection = sameName(name, sec);
        else if (inSection && keyLine(lines_[i], lineKey, value) && sameName(lineKey, k))
            return i;
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    auto at = findKey(section, key);
    if (!at) return def;
    std::string_view k, value;
    keyLine(lines_[*at], k, value);
    return cp1252ToUtf8(std::string(value));
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    if (!findKey(section, key)) return def;
    std::int32_t v;
    if (!tryStrToInt(readString(section, key, ""), v)) return def;
    return v != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sec = oneLine(section);
    std::string line = oneLine(key) + "=" + oneLine(value);
    dirty_ = true;

    if (auto at = findKey(section, key)) {
        lines_[*at] = std::move(line);
        return;
    }
    // The first section of that name: the key goes after its last key line,
    // or right after its heading when it has none.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (!sectionName(lines_[i], name) || !sameName(name, sec)) continue;
        std::size_t insertAt = i + 1;
        for (std::size_t j = i + 1; j < lines_.size(); ++j) {
            std::string_view n, k, v;
            if (sectionName(lines_[j], n)) break;
            if (keyLine(lines_[j], k, v)) insertAt = j + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
        return;
    }
    // A new section at the end, set apart from what precedes it by a blank line.
    if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + sec + "]");
    lines_.push_back(std::move(line));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::flush() {
    if (!dirty_) return;
    const IniWriteError failure("Unable to write to " + path_);
    if (unreadable_) throw failure;

    // Write through a symbolic link to the file it names, not over the link.
    std::filesystem::path target(path_);
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target, ec);
        if (ec) throw failure;
        target = resolved;
    }

    // A file without write permission is read-only to us, even for root.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0)) throw failure;

    std::string data;
    std::size_t total = 0;
    for (const auto& l : lines_) total += l.size() + 2;
    data.reserve(total);
    for (const auto& l : lines_) {
        data += l;
        data += "\r\n";
    }

    // The new contents go to a temporary file beside the target, reach the
    // disk, and only then replace it: a failure at any step leaves the old file whole.
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = files::temporaryBeside(target.string());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw failure;

    bool ok = files::writeAll(fd, data) == 0;
    if (ok && exists) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        throw failure;
    }
    // Make the rename itself durable; not every file system allows this.
    files::syncFolder(dir.string());
    dirty_ = false;
}

}  // namespace korvana
