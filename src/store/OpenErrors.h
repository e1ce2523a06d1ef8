// What went wrong with the library file, told in Portuguese in front of the
// store's own message: which file, and what happened, for the cases a user
// can act on. Private to the store.
#pragma once

#include <string>

namespace korvana::store {

enum class FileProblem {
    Unknown,          // nothing to add to the store's message
    Missing,
    Folder,
    Unreadable,
    NotSqlite,
    OtherDatabase,    // an SQLite file without the table or its six fields
    Paradox,          // the old table format: convert it
    Locked,
    ReadOnlyFile,
    ReadOnlyFolder,
    ReadOnlyMedia,
    WriteProtected,   // read-only for another reason (an immutable file...)
    DiskFull,
    FileTooLarge,
};

// From SQLite's extended result code and the system error it met, with a
// look at the path itself for the causes SQLite does not tell apart.
FileProblem classifySqliteFailure(const std::string& path, int extendedCode, int systemErrno);

// Which read-only case the path is in (file, folder, media, other).
FileProblem readOnlyCause(const std::string& path);

// The path as the user should see it: absolute.
std::string absolutePath(const std::string& path);

// Our sentence, then the store's message on its own paragraph. The store's
// message alone for Unknown; ours alone for Paradox, where SQLite's words
// would only mislead.
std::string describeFailure(FileProblem problem, const std::string& path, const std::string& storeMessage);

// Why writes are refused on a table that would run the file's own SQL.
enum class UnsafeTable { None, Triggers, View, Virtual };
std::string describeWriteRefusal(UnsafeTable why, const std::string& path);

}  // namespace korvana::store
