// The simulated disk's inner side, shared by the VFS and the wrappers of the
// system calls (SystemCalls.cpp).
#pragma once

#include <optional>
#include <string>

#include "powercut/SimulatedDisk.h"

namespace korvana::testing::powercut::model {

// Whether calls are being watched now (armed, and not the disk's own work).
bool watching();
// The disk's own file work inside its scope is not watched.
struct Busy {
    Busy();
    ~Busy();
};

// A name in a watched folder.
struct Where {
    int folder = 0;
    std::string name;
};
// Where `path` (relative to `dirfd`) names an entry of a watched folder.
std::optional<Where> whereOf(int dirfd, const char* path);
// The node an entry names now, 0 when none or not known.
int nodeAt(int dirfd, const char* path);

void event(EventKind kind);

// After a successful call: `fd` (or `dirfd`/`path`) is the new entry.
void created(const Where& w, int dirfd, const char* path);
// The entry `w` that named `node` is gone.
void removed(const Where& w, int node);
// `from` (if watched) no longer names `node`, `to` (if watched) does; with
// `exchange` the other way round too.
void moved(const std::optional<Where>& from, const std::optional<Where>& to, int node, int replaced, bool exchange,
           int dirfd, const char* path);
// `to` is a new name for `node`.
void linked(const Where& to, int node);

// A sync of a descriptor of the program's own: true when the real sync is
// to be skipped (the model is this file's disk); `fail` when it must fail.
bool syncDescriptor(int fd, bool& fail);

}  // namespace korvana::testing::powercut::model
