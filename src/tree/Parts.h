// Work shared out among threads, for the tree's passes over a million
// nodes: they wait mostly on memory, and each part touches nodes of its own.
// Private to the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace korvana::tree_parts {

// At most `wanted` parts, and no more than the machine's threads (8 at most).
inline std::size_t partsUpTo(std::size_t wanted) {
    return std::min<std::size_t>({wanted, std::max(1u, std::thread::hardware_concurrency()), 8});
}

// Runs work(part) for every part in [0, parts): part 0 here, the others on
// threads of their own; a part no thread could be started for runs here
// too. The first exception a part raised is raised here once all ended.
template <class Work>
void runInParts(std::size_t parts, Work&& work) {
    std::exception_ptr failure;
    std::mutex guard;
    auto run = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(guard);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) helpers.emplace_back(run, started);
    } catch (const std::system_error&) {
        // No more threads to be had.
    }
    run(0);
    for (std::size_t part = started; part < parts; ++part) run(part);
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace korvana::tree_parts
