// The library korvana-escolher picks from: found as korvana-db finds it,
// read through one read-only snapshot (one read transaction) for its names,
// which ends once they are read, so the window's saves never wait on an open
// box. A snippet's code is read when it is chosen, from the same record,
// which must still hold the short fields that were read (the window's own
// fingerprint of them). Failures are PickError, in Portuguese.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/Picker.h"
#include "tree/Tree.h"

namespace korvana::picking {

class PickError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PickLibrary {
public:
    PickLibrary();
    ~PickLibrary();

    // "banco.db" in the current folder, else the launcher's library.
    static std::string defaultPath();

    // Reads every snippet's name and path; throws PickError.
    void load(const std::string& path);
    const std::string& path() const { return path_; }
    PickIndex& index() { return index_; }
    // The tree the names were read from is kept until this (its release of a
    // large tree's memory takes a while, best spent once the box is shown).
    void dropTree();

    // The code (or the notes) of an entry exactly as stored; throws
    // PickError when the library cannot be read or the record now holds
    // another snippet.
    std::string text(std::uint32_t entry, bool notes) const;

private:
    struct Shown {
        std::int32_t record = 0;
        std::uint64_t fingerprint = 0;  // of its ID and name, as read
    };
    std::string path_;
    std::unique_ptr<Tree> tree_;
    PickIndex index_;
    std::vector<Shown> shown_;
};

// Every line end (CR LF, or a lone CR) as LF, the desktop's.
std::string withLfLineEnds(std::string_view text);

}  // namespace korvana::picking
