// One library as korvana-db reads it: opened read-only, inside one read
// transaction from the first read to the end, so everything a command prints
// is one committed state of the file, even while Korvana writes to it. It
// never writes. The tree is built by the window's own rebuild passes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/History.h"
#include "store/SnippetTable.h"
#include "tree/Tree.h"

namespace korvana::reading {

class Snapshot {
public:
    // Throws ReadError when the file cannot be read as a library. With
    // ReadAround (for check), SQLite's integrity check runs first, and the
    // records on damaged pages are passed over: the others are read.
    enum class Damage { Fail, ReadAround };
    explicit Snapshot(const std::string& path, Damage damage = Damage::Fail);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const std::string& path() const { return path_; }
    // Every record's short fields in table order (record n at index n - 1).
    const std::vector<ShortRecord>& records() const { return records_; }
    int recordCount() const { return int(records_.size()); }

    // The tree the window would build, built on first use. The error that
    // stops the window's rebuild (a value it cannot convert) is kept, with
    // the nodes placed before it, as the window keeps them.
    Tree& tree();
    const std::string& rebuildError();

    // Ends the read transaction, so a slow reader of the output never holds
    // the file's lock; the records and the tree stay. Reads after it throw.
    void release();

    // SQLite's integrity check, one finding an item: empty when the file is
    // whole. With ReadAround, the one taken before the records were read.
    std::vector<std::string> integrityProblems();
    // With ReadAround: where damage kept records from being read, one
    // sentence each (in Portuguese, SQLite's words after ours); empty when
    // every record was read.
    const std::vector<std::string>& unreadable() const { return unreadable_; }

    // CODIGO (or NOTAS) of a record, exactly as stored; "" for no value.
    std::string longField(int recordNumber, bool notes);
    // visit(recordNumber, code) for every record in table order.
    void forEachCode(const std::function<void(int, std::string_view)>& visit);

    // The trash, newest first, and a record's earlier texts and names, read
    // in the same snapshot: none when the file has no such tables, an error
    // when tables of their names are not Korvana's.
    std::vector<TrashEntry> trashEntries();
    std::vector<VersionEntry> versions(int recordNumber);
    // One version by its number; false when there is none.
    bool version(std::int64_t number, VersionEntry& out);

private:
    void requireOpen() const;
    void readAroundDamage();
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> d_;
    std::vector<ShortRecord> records_;
    std::vector<std::string> unreadable_;
};

// A path in the tree as korvana-db prints and reads it: the names from the
// top-level category down, joined by "/". In each name "\" and "/" are
// written "\\" and "\/", and control characters (and bytes that are not
// UTF-8) as escapes, so every path is one printable line.
std::string escapeName(std::string_view name);
std::string shownPathOf(const Node* node);
// The names of a path, unescaped; throws ReadError on a bad escape.
std::vector<std::string> splitPath(std::string_view path);

}  // namespace korvana::reading
