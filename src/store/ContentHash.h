// A 64-bit fingerprint of field values, so the table can remember what a
// record held without keeping a second copy of its text: a 20 MB code costs
// 8 bytes. The fingerprint is SipHash-2-4 under a key drawn at each start
// and never stored, so another program cannot write a record that matches
// another record's fingerprint: it would have to know the key.
#pragma once

#include <sys/random.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/SnippetTable.h"

namespace korvana::table_detail {

using SipKey = std::array<std::uint8_t, 16>;

// SipHash-2-4 over a stream of bytes (Aumasson and Bernstein's reference
// construction), fed in pieces. A row's fields arrive as short pieces of any
// length, so the bytes not yet making up a word are kept in a word of their
// own and joined to the next piece by shifts, never byte by byte.
class SipHash {
public:
    explicit SipHash(const SipKey& key) {
        const std::uint64_t k0 = load(key.data()), k1 = load(key.data() + 8);
        v0_ = k0 ^ 0x736f6d6570736575ull;
        v1_ = k1 ^ 0x646f72616e646f6dull;
        v2_ = k0 ^ 0x6c7967656e657261ull;
        v3_ = k1 ^ 0x7465646279746573ull;
    }

    void update(std::string_view data) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        std::size_t n = data.size();
        total_ += n;
        if (filled_ != 0) {
            const std::size_t take = n < 8 - filled_ ? n : 8 - filled_;
            tail_ |= loadPartial(p, take) << (8 * filled_);
            filled_ += take;
            p += take;
            n -= take;
            if (filled_ < 8) return;
            compress(tail_);
            tail_ = 0;
            filled_ = 0;
        }
        for (; n >= 8; n -= 8, p += 8) compress(load(p));
        tail_ = loadPartial(p, n);
        filled_ = n;
    }
    // The 8 bytes of `word`, least significant first.
    void updateWord(std::uint64_t word) {
        total_ += 8;
        if (filled_ == 0) {
            compress(word);
            return;
        }
        const unsigned shift = unsigned(8 * filled_);
        compress(tail_ | (word << shift));
        tail_ = word >> (64 - shift);
    }

    std::uint64_t finish() const {
        SipHash s = *this;
        s.compress(s.tail_ | (std::uint64_t(s.total_ & 0xff) << 56));
        s.v2_ ^= 0xff;
        for (int i = 0; i < 4; ++i) s.round();
        return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
    }

    static std::uint64_t of(const SipKey& key, std::string_view data) {
        SipHash h(key);
        h.update(data);
        return h.finish();
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    // Little-endian words, as the construction reads its input.
    static std::uint64_t load(const unsigned char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    // The first n (< 8) bytes at p as a word, the rest zero.
    static std::uint64_t loadPartial(const unsigned char* p, std::size_t n) {
        std::uint64_t v = 0;
        if (n >= 4) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            if constexpr (std::endian::native == std::endian::big) {
                lo = __builtin_bswap32(lo);
                hi = __builtin_bswap32(hi);
            }
            // The two halves overlap when n < 8; the high one is shifted into place.
            v = std::uint64_t(lo) | (std::uint64_t(hi) << (8 * (n - 4)));
        } else if (n > 0) {
            v = std::uint64_t(p[0]) | (std::uint64_t(p[n / 2]) << (8 * (n / 2))) |
                (std::uint64_t(p[n - 1]) << (8 * (n - 1)));
        }
        return v;
    }
    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = rotl(v2_, 32);
    }
    void compress(std::uint64_t m) {
        v3_ ^= m;
        round();
        round();
        v0_ ^= m;
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // the last filled_ bytes of the stream, not yet a whole word
    std::size_t filled_ = 0;  // 0 to 7
    std::uint64_t total_ = 0;
};

// The fingerprint key of this run: random, drawn once, kept in memory only.
inline const SipKey& fingerprintKey() {
    static const SipKey key = [] {
        SipKey k{};
        std::size_t got = 0;
        while (got < k.size()) {
            const ssize_t n = ::getrandom(k.data() + got, k.size() - got, 0);
            if (n > 0)
                got += std::size_t(n);
            else if (errno != EINTR)
                throw StoreError("Cannot draw random bytes for the record checks");
        }
        return k;
    }();
    return key;
}

class ContentHash {
public:
    // Adds one field value; the kind (none, integer, text) counts as well.
    void addNull() { addPart(kNullTag, {}); }
    void addInt(std::int64_t v) {
        // An integer that fits in 56 bits (every identifier) shares one word
        // with its kind: one compression instead of two. The kind says which
        // form follows, and each value has one form, so no two differ only
        // in it.
        if (v >= kSmallMin && v <= kSmallMax) {
            sip_.updateWord((kSmallIntTag << 56) | (std::uint64_t(v) & kLow56));
            return;
        }
        sip_.updateWord((kIntTag << 56) ^ 8);
        sip_.updateWord(std::uint64_t(v));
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
    std::uint64_t value() const { return sip_.finish(); }

    static std::uint64_t of(const Value& v) {
        ContentHash h;
        h.add(v);
        return h.value();
    }

private:
    static constexpr std::uint64_t kNullTag = 1, kIntTag = 2, kTextTag = 3, kSmallIntTag = 4;
    static constexpr std::uint64_t kLow56 = (std::uint64_t(1) << 56) - 1;
    static constexpr std::int64_t kSmallMax = (std::int64_t(1) << 55) - 1, kSmallMin = -(std::int64_t(1) << 55);

    // Each part starts with its kind and length, so ("ab", "c") and ("a",
    // "bc") differ.
    void addPart(std::uint64_t tag, std::string_view bytes) {
        sip_.updateWord((tag << 56) ^ bytes.size());
        sip_.update(bytes);
    }

    SipHash sip_{fingerprintKey()};
};

}  // namespace korvana::table_detail
