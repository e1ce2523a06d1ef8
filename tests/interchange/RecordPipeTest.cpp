/*
 * Pushes 5000 numbered records through a RecordPipe and checks what its consumer callback
 * receives: the same order, the same numbers and equal values, or, when the callback throws, that
 * exception on the pushing side. Expected records are built afresh by recordFor rather than kept
 * from the push.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "InterchangeSupport.h"
#include "interchange/RecordPipe.h"

namespace korvana::testing {
namespace {

using interchange::RecordPipe;

// Depends on n alone, so a second call gives the record to compare with. Multiples of 300 get a 3
// MiB code, and 2100, also a multiple of 7, gets it as a blob; 50 gives an empty last text, where
// 51 gives null.
StoredRecord recordFor(int n) {
    // Every few hundred records a long text, so batches close on size as
    // well as on count; kinds vary so a recycled buffer cannot pass for a value.
    const std::string code = n % 300 == 0 ? std::string(std::size_t(3) << 20, char('a' + n % 26)) : std::to_string(n);
    return {num(n),
            n % 2 ? nul() : StoredValue::ofReal(n / 2.0),
            txt('c' + std::to_string(n)),
            txt("-"),
            n % 7 ? txt(code) : StoredValue::ofBlob(code),
            n % 5 ? nul() : txt(std::string(std::size_t(n % 50), 'n'))};
}

TEST(RecordPipe, HandsOverEveryRecordInOrderWithItsOwnValues) {
    std::vector<int> numbers;
    std::vector<StoredRecord> got;
    RecordPipe pipe([&](int n, StoredRecord& r) {
        numbers.push_back(n);
        got.push_back(r);
    });
    for (int n = 1; n <= 5000; ++n) {
        StoredRecord r = recordFor(n);
        pipe.push(n * 3, r);  // any numbers, not only consecutive ones
    }
    pipe.finish();
    ASSERT_EQ(got.size(), 5000u);
    for (int n = 1; n <= 5000; ++n) {
        ASSERT_EQ(numbers[std::size_t(n - 1)], n * 3);
        ASSERT_EQ(got[std::size_t(n - 1)], recordFor(n)) << n;
    }
}

TEST(RecordPipe, WhatTheConsumerThrowsReachesThePusherAndNothingAfterItIsConsumed) {
    for (const int failing : {1, 700, 4999}) {
        SCOPED_TRACE(failing);
        int consumed = 0;
        RecordPipe pipe([&](int n, StoredRecord&) {
            if (n == failing) throw std::runtime_error("disco cheio no registro " + std::to_string(n));
            ++consumed;
        });
        std::string message;
        try {
            // The exception may come out of a later push or only out of finish, so both stand
            // inside the try.
            for (int n = 1; n <= 5000; ++n) {
                StoredRecord r = recordFor(n);
                pipe.push(n, r);
            }
            pipe.finish();
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "disco cheio no registro " + std::to_string(failing));
        EXPECT_EQ(consumed, failing - 1);
    }
}

}  // namespace
}  // namespace korvana::testing
