/*
 * Reads JSON straight from a C file through a fixed buffer and turns it into parser events for a
 * handler. The main loop takes one value, then the comma or closing brackets after it, and keeps
 * the open containers in a vector, so deep nesting costs no call stack. Its helpers share the
 * buffer position and report any doubt by returning false, which ends the run at once. The
 * handler's return values are dropped, so a handler that wants to stop the reading has to throw.
 */
#include "interchange/JsonFastReader.h"

#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/JsonFormat.h"
#include "text/Text.h"

namespace korvana::interchange {

namespace {

using Sax = nlohmann::json_sax<nlohmann::json>;

class FastReader {
public:
    FastReader(std::FILE* f, std::uint64_t limit) : f_(f), limit_(limit) {}

    // True when the whole file was read and every event handed on.
    bool run(Sax& reader) {
        enum Container : char { Object, List };
        // The containers around the current position, innermost last: inside {"records":[ it holds
        // Object, List.
        std::vector<Container> open;
        if (!blank()) return false;
        for (;;) {
            // A value.
            int c = peek();
            if (c == '{' || c == '[') {
                ++at_;
                const bool object = c == '{';
                // The size -1 is nlohmann-json's mark for a count not known in advance.
                object ? reader.start_object(std::size_t(-1)) : reader.start_array(std::size_t(-1));
                if (!blank()) return false;
                // An empty container is closed here without entering `open` and then counts as a
                // finished value. A closing bracket after a comma, as in [1,], finds no such
                // branch and fails as a value.
                if (peek() == (object ? '}' : ']')) {
                    ++at_;
                    object ? reader.end_object() : reader.end_array();
                } else {
                    open.push_back(object ? Object : List);
                    if (object && !key(reader)) return false;
                    continue;
                }
            } else if (c == '"') {
                if (!text()) return false;
                reader.string(text_);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number(reader)) return false;
            } else if (c == 'n' || c == 't' || c == 'f') {
                if (!word(reader)) return false;
            } else {
                return false;
            }
            // What follows a value: a comma, or the end of its containers.
            for (;;) {
                if (!blank()) return false;
                // With no container open the main value is complete, so just the end of the file
                // may follow.
                if (open.empty()) return peek() == kEnd;
                c = peek();
                ++at_;
                if (c == ',') {
                    // In an object the next key is read here, because the outer loop starts at a
                    // value.
                    if (!blank() || (open.back() == Object && !key(reader))) return false;
                    break;
                }
                if (c != (open.back() == Object ? '}' : ']')) return false;
                open.back() == Object ? reader.end_object() : reader.end_array();
                open.pop_back();
            }
        }
    }

private:
    static constexpr int kEnd = -1;

    int peek() {
        if (at_ == end_ && !refill()) return kEnd;
        // Without the cast a byte 0xFF would become -1 where char is signed, and pass for kEnd.
        return static_cast<unsigned char>(buf_[at_]);
    }
    bool refill() {
        // This overwrites the buffer, so whatever is still needed must have been copied out first.
        end_ = std::fread(buf_, 1, sizeof buf_, f_);
        at_ = 0;
        return end_ > 0;
    }
    // Skips blank space; false on a read error.
    bool blank() {
        for (;;) {
            while (at_ < end_) {
                const char c = buf_[at_];
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return true;
                ++at_;
            }
            // The end of the file counts as success here; the caller then sees kEnd from peek().
            if (!refill()) return !std::ferror(f_);
        }
    }
    // A key, its colon and the blank space after it.
    bool key(Sax& reader) {
        if (peek() != '"' || !text()) return false;
        // The handler may move the string away, since text() clears text_ before filling it again.
        reader.key(text_);
        if (!blank() || peek() != ':') return false;
        ++at_;
        return blank();
    }
    // A text, from its opening quote, into text_.
    bool text() {
        // Steps over the opening quote unchecked: callers must have seen it with peek().
        ++at_;
        text_.clear();
        std::uint64_t written = 1;  // as the slow reader counts: the quote, then every byte up to the closing one
        for (;;) {
            if (at_ == end_ && !refill()) return false;
            // The run ends at a quote, backslash, control or non-ASCII byte, or at the end of the
            // buffer, where the loop refills and goes on.
            const std::size_t run = at_ + json::plainBytes(buf_ + at_, buf_ + end_);
            text_.append(buf_ + at_, run - at_);
            written += run - at_;
            at_ = run;
            // The 1 stands for the closing quote. With a limit of 10, seven plain letters pass (8
            // + 1 < 10) and eight give up (9 + 1). Text_ can outgrow the limit by no more than
            // about one buffer.
            if (written + 1 >= limit_) return false;
            if (at_ == end_) continue;
            const auto c = static_cast<unsigned char>(buf_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                // A whole character, checked as nlohmann-json checks it.
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                char bytes[4];
                // Copied byte by byte because the character may continue in the next buffer load.
                for (int k = 0; k < length; ++k) {
                    if (at_ == end_ && !refill()) return false;
                    bytes[k] = buf_[at_++];
                }
                std::size_t i = 0;
                if (decodeUtf8(std::string_view(bytes, std::size_t(length)), i) < 0 || i != std::size_t(length))
                    return false;
                text_.append(bytes, std::size_t(length));
                written += std::size_t(length);
                continue;
            }
            // An escape: the backslash, its letter, and four digits after a u.
            char e[6];
            // Two bytes suffice for an escape such as \n; a u as the second byte stretches the
            // loop to six.
            int length = 2;
            for (int k = 0; k < length; ++k) {
                if (at_ == end_ && !refill()) return false;
                e[k] = buf_[at_++];
                if (k == 1 && e[1] == 'u') length = 6;
            }
            written += std::size_t(length);
            switch (e[1]) {
                case '"': text_ += '"'; break;
                case '\\': text_ += '\\'; break;
                case '/': text_ += '/'; break;
                case 'b': text_ += '\b'; break;
                case 'f': text_ += '\f'; break;
                case 'n': text_ += '\n'; break;
                case 'r': text_ += '\r'; break;
                case 't': text_ += '\t'; break;
                case 'u': {
                    if (length != 6) return false;
                    unsigned cp = 0;
                    for (int k = 2; k < 6; ++k) {
                        const char h = e[k];
                        const int v = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                        if (v < 0) return false;
                        cp = cp << 4 | unsigned(v);
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // pairs: the slow reader's
                    // Four hex digits reach at most 0xFFFF, so three UTF-8 bytes are enough. 0xE9
                    // becomes C3 A9, and 0x20AC becomes E2 82 AC.
                    if (cp < 0x80) {
                        text_ += char(cp);
                    } else if (cp < 0x800) {
                        text_ += char(0xC0 | cp >> 6);
                        text_ += char(0x80 | (cp & 0x3F));
                    } else {
                        text_ += char(0xE0 | cp >> 12);
                        text_ += char(0x80 | ((cp >> 6) & 0x3F));
                        text_ += char(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
    }
    // An integer: -?(0|[1-9][0-9]*), within 64 bits with a sign.
    bool number(Sax& reader) {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so a number that
        // overflows this array could not be accepted anyway.
        char digits[24];
        std::size_t n = 0;
        // Points, exponents and plus signs are gathered too, so 12.5 is refused before an event
        // for 12 goes out.
        for (int c = peek(); c == '-' || (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+';
             c = peek()) {
            if (n == sizeof digits) return false;
            digits[n++] = char(c);
            ++at_;
        }
        const char* first = digits + (digits[0] == '-' ? 1 : 0);
        const char* last = digits + n;
        // Refuses a lone minus sign, leading zeros such as 007, and numbers near the limit.
        if (first == last || (*first == '0' && last - first > 1) || n + 1 >= limit_) return false;
        for (const char* d = first; d < last; ++d)
            if (*d < '0' || *d > '9') return false;
        std::int64_t v = 0;
        const auto [stop, ec] = std::from_chars(digits, last, v);
        if (ec != std::errc() || stop != last) return false;
        // Follows nlohmann-json, which reports integers without a minus sign as unsigned.
        if (digits[0] == '-')
            reader.number_integer(v);
        else
            reader.number_unsigned(std::uint64_t(v));
        return true;
    }
    bool word(Sax& reader) {
        char w[5];
        std::size_t n = 0;
        for (int c = peek(); c >= 'a' && c <= 'z'; c = peek()) {
            // "false" is the longest word known, so a sixth letter gives up.
            if (n == sizeof w) return false;
            w[n++] = char(c);
            ++at_;
        }
        const std::string_view word(w, n);
        if (word == "null") return reader.null(), true;
        if (word == "true") return reader.boolean(true), true;
        if (word == "false") return reader.boolean(false), true;
        return false;
    }

    std::FILE* f_;
    std::uint64_t limit_;
    char buf_[1 << 16];
    // The unread bytes are those from at_ up to end_; equal values mean a refill is due.
    std::size_t at_ = 0, end_ = 0;
    std::string text_;
};

}  // namespace

// Reads from the file's current position and neither rewinds nor closes it, so after false the
// caller has to seek back itself.
bool readExportedJson(std::FILE* f, std::uint64_t valueLimit, Sax& sax) {
    // On the heap: the reader holds a 64 KiB buffer.
    return std::make_unique<FastReader>(f, valueLimit)->run(sax);
}

}  // namespace korvana::interchange
