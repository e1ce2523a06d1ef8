// A 64-bit fingerprint of field values (the XXH64 scheme), so the table can
// remember what a record held without keeping a second copy of its text:
// a 20 MB code costs 8 bytes and a few milliseconds to fingerprint.
// It detects changes, it is not meant to resist a crafted collision.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/SnippetTable.h"

namespace korvana::table_detail {

class ContentHash {
public:
    // Adds one field value; the kind (none, integer, text) counts as well.
    void addNull() { addPart(kNullTag, {}); }
    void addInt(std::int64_t v) {
        char bytes[8];
        std::memcpy(bytes, &v, 8);
        addPart(kIntTag, std::string_view(bytes, 8));
    }
    void addText(std::string_view bytes) { addPart(kTextTag, bytes); }
    void add(const Value& v) {
        if (const auto* n = std::get_if<std::int64_t>(&v))
            addInt(*n);
        else if (const auto* s = std::get_if<std::string>(&v))
            addText(*s);
        else
            addNull();
    }
    std::uint64_t value() const {
        std::uint64_t h = state_;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        h *= P3;
        h ^= h >> 32;
        return h;
    }

    static std::uint64_t of(const Value& v) {
        ContentHash h;
        h.add(v);
        return h.value();
    }

private:
    static constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full,
                                   P3 = 0x165667B19E3779F9ull, P4 = 0x85EBCA77C2B2AE63ull,
                                   P5 = 0x27D4EB2F165667C5ull;
    static constexpr std::uint64_t kNullTag = 1, kIntTag = 2, kTextTag = 3;

    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static std::uint64_t read64(const unsigned char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint32_t read32(const unsigned char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
        acc += input * P2;
        acc = rotl(acc, 31);
        return acc * P1;
    }
    static std::uint64_t merge(std::uint64_t acc, std::uint64_t v) {
        acc ^= round(0, v);
        return acc * P1 + P4;
    }

    static std::uint64_t hash(std::string_view data, std::uint64_t seed) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        const std::size_t len = data.size();
        const unsigned char* const end = p + len;
        std::uint64_t h;
        if (len >= 32) {
            std::uint64_t v1 = seed + P1 + P2, v2 = seed + P2, v3 = seed, v4 = seed - P1;
            const unsigned char* const limit = end - 32;
            do {
                v1 = round(v1, read64(p));
                v2 = round(v2, read64(p + 8));
                v3 = round(v3, read64(p + 16));
                v4 = round(v4, read64(p + 24));
                p += 32;
            } while (p <= limit);
            h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
            h = merge(merge(merge(merge(h, v1), v2), v3), v4);
        } else {
            h = seed + P5;
        }
        h += len;
        for (; p + 8 <= end; p += 8) h = rotl(h ^ round(0, read64(p)), 27) * P1 + P4;
        if (p + 4 <= end) {
            h = rotl(h ^ (std::uint64_t(read32(p)) * P1), 23) * P2 + P3;
            p += 4;
        }
        for (; p < end; ++p) h = rotl(h ^ (*p * P5), 11) * P1;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        h *= P3;
        h ^= h >> 32;
        return h;
    }

    void step(std::uint64_t word) { state_ = rotl(state_ ^ (word * P2), 31) * P1; }

    // Each part starts with its kind and length, so ("ab", "c") and ("a",
    // "bc") differ. Short parts (the names, the identifiers) are folded in a
    // word at a time: the open fingerprints every record's short fields, and
    // that must cost next to nothing beside reading them.
    void addPart(std::uint64_t tag, std::string_view bytes) {
        step((tag << 56) ^ bytes.size());
        if (bytes.size() >= 32) {
            step(hash(bytes, tag));
            return;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t n = bytes.size();
        for (; n >= 8; n -= 8, p += 8) step(read64(p));
        if (n > 0) {
            std::uint64_t last = 0;
            std::memcpy(&last, p, n);
            step(last);
        }
    }

    std::uint64_t state_ = P5;
};

}  // namespace korvana::table_detail
