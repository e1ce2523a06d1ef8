// What went wrong with the library file, told in Portuguese in front of the
// store's own message: which file, and what happened, for the cases a user
// can act on. Private to the store.
#pragma once

#include <string>

namespace korvana::store {

enum class FileProblem {
    Unknown,  // nothing to add to the store's message
    Missing,
    Folder,
    Unreadable,
    NotSqlite,
    OtherDatabase,  // an SQLite file without the table or its six fields
    Paradox,        // the old table format: convert it
    Locked,
    ReadOnlyFile,
    ReadOnlyFolder,
    ReadOnlyMedia,
    WriteProtected,  // read-only for another reason (an immutable file...)
    DiskFull,
    FileTooLarge,
    Replaced,          // another file took its name while it was open
    UnfinishedWrite,   // a hot journal this connection may not play back
    WithoutRowid,      // a table without row keys to address records by
    EndlessView,       // a view whose query does not end, or gives too much
    RefusedByCheck,    // a write the table's own rules refused: CHECK,
    RefusedByUnique,   // UNIQUE or PRIMARY KEY,
    RefusedByNotNull,  // NOT NULL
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

// Why writes are refused on a table that would run the file's own SQL, or
// whose definition would turn a write into a change of another row or value.
enum class UnsafeTable {
    None,
    Triggers,
    View,
    Virtual,
    ShadowedKey,     // a column named like the row key (detail: its name)
    KeyIsField,      // one of the six fields is the row key (detail: its name)
    Generated,       // one of the six fields is computed (detail: its name)
    NumericText,     // a text field of numeric affinity (detail: "name" (type))
    Unclassified,    // SQLite cannot prepare a write on it (detail: SQLite's words)
    ForeignHistory,  // a table with the trash's or the versions' name is not ours (detail: its name)
};
std::string describeWriteRefusal(UnsafeTable why, const std::string& path, const std::string& detail = {});

}  // namespace korvana::store
