// Runs a piece of a test on a thread with the default 8 MiB stack, whatever
// the limit the test runner was started with: a walk that recurses over a
// deep tree then crashes the test instead of passing on a larger stack.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace korvana::testing {

inline constexpr std::size_t kDefaultStackBytes = 8u << 20;

// Calls fn on its own thread with a stack of that size; rethrows what fn threw.
inline void onStackOf(std::size_t bytes, const std::function<void()>& fn) {
    struct Call {
        const std::function<void()>* fn;
        std::exception_ptr error;
    } call{&fn, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            try {
                (*c->fn)();
            } catch (...) {
                c->error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    if (made != 0) throw std::runtime_error("pthread_create");
    pthread_join(thread, nullptr);
    if (call.error) std::rethrow_exception(call.error);
}

inline void onDefaultStack(const std::function<void()>& fn) { onStackOf(kDefaultStackBytes, fn); }

}  // namespace korvana::testing
