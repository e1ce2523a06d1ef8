// The one persistent table: six fields, records addressed only by their
// 1-based position in append order. Backed by an SQLite file; the cursor
// mirrors the dataset operations the rest of the program is written against.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

namespace korvana {

// Raised by every table operation that fails; what() is the store's message.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write refused because the row under the record's key no longer holds
// what this table last read or wrote there: another program changed the
// record, or deleted it and filed another one under the same key.
class RecordChangedError : public StoreError {
public:
    using StoreError::StoreError;
};

// The record's row is no longer in the file (another program deleted it).
class RecordGoneError : public StoreError {
public:
    using StoreError::StoreError;
};

// An operation on a table that is not open (its open failed, or it was closed).
class TableClosedError : public StoreError {
public:
    using StoreError::StoreError;
};

// A field value: no value, an integer, or UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, std::string>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The readers' conversions, for records the program never writes as well:
// no value reads as 0 / empty text; text that is a decimal integer reads as
// that integer; any other text, or an integer outside 32 bits, raises StoreError.
std::int32_t valueToInt(const Value& v);
std::string valueToText(const Value& v);
std::string valueToText(Value&& v);

// The four short fields of one record, as read in bulk by the tree rebuild.
struct ShortRecord {
    Value id;
    Value parentId;
    Value categoria;
    Value descricao;
};

// The record kinds: a category record's DESCRICAO is exactly "-" (a plain,
// case-sensitive comparison of the whole text); every other record is a snippet's.
inline bool isCategoryMarker(std::string_view descricao) { return descricao == "-"; }
inline bool isCategoryRecord(const Value& descricao) {
    const auto* d = std::get_if<std::string>(&descricao);
    return d && isCategoryMarker(*d);
}
inline bool isCategoryRecord(const ShortRecord& r) { return isCategoryRecord(r.descricao); }

// One record as the tree rebuild uses it, read from the row with no Value
// in between: ID and PARENTID converted (a conversion that fails is raised
// only when the number is asked for, as valueToInt raises it), the name its
// node shows (CATEGORIA of a category, DESCRICAO of a snippet, no value read
// as empty text) and its kind (DESCRICAO is exactly "-").
struct RebuildRecord {
    // Which conversion error a number raises, if any.
    enum class Bad : std::uint8_t { None, OutOfRange, NotInteger };
    std::string name;
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    Bad idBad = Bad::None;
    Bad parentIdBad = Bad::None;
    bool category = false;
};

// ID and PARENTID of a rebuild record; StoreError as valueToInt when not a 32-bit integer.
std::int32_t idOf(const RebuildRecord& r);
std::int32_t parentIdOf(const RebuildRecord& r);

// ID and PARENTID of one record, with the readers' conversions applied.
struct RecordIds {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
};

struct TrashNote;
struct TrashEntry;
struct TrashRow;
struct VersionEntry;
struct PutBackResult;
struct HistoryBounds;

class SnippetTable {
public:
    static constexpr const char* kTableName = "snippets";
    static constexpr const char* kFieldNames[6] = {"ID", "PARENTID", "CATEGORIA", "DESCRICAO", "CODIGO", "NOTAS"};
    // Width of CATEGORIA and DESCRICAO, in characters; longer text is cut on write.
    static constexpr int kShortTextWidth = 255;

    explicit SnippetTable(std::string path);
    ~SnippetTable();
    SnippetTable(const SnippetTable&) = delete;
    SnippetTable& operator=(const SnippetTable&) = delete;

    const std::string& path() const { return path_; }
    void setPath(std::string path);  // only while closed

    // Opens the existing file (never creates it) and checks the table's layout.
    // Opening an open table does nothing. Throws StoreError with SQLite's message.
    void open();
    // Opens the file anew; the table as it was stays open until the new one
    // has opened, and stays when that fails (the error is thrown).
    void reopen();
    void close();  // closing a closed table does nothing
    bool active() const;
    // The open connection (nullptr while closed), for an online backup that
    // reads through it: SQLite then carries this table's own writes into
    // the copy instead of starting it over. Nothing else may use it.
    sqlite3* connectionForBackup() const;

    // Creates a new file holding the empty table; refuses an existing file.
    static void createEmpty(const std::string& path);

    // Cursor. All of these throw StoreError while the table is closed.
    int recordCount() const;
    void first();
    void next();
    bool eof() const;
    void moveBy(int k);  // k >= 0; stops on the last record and sets eof
    int recNo() const;   // 0 when the table is empty
    // A record's key in the file, which no delete, move or re-open changes
    // (0 for a number out of range), and the record number that now holds a
    // key (0 when the record is gone). Lets a held number survive a re-open.
    std::int64_t rowKeyOf(int recordNumber) const;
    int recordNumberOfKey(std::int64_t key) const;

    // What the table last read or wrote of a record: its key, a fingerprint
    // of its short fields, and of CODIGO and NOTAS once they were read or
    // written. Every write first checks, inside its transaction, that the row
    // under the key still matches (a refusal is RecordChangedError), unless
    // no other program has written to the file since it was opened.
    //
    // On a file that never hands a key out twice (AUTOINCREMENT), the row
    // under a key is always the same record, so a write of code, notes or a
    // name checks only what it would overwrite, and that the record is still
    // of its kind: the name fields and the kind, fingerprinted one by one
    // when the window showed the record (`of`: the short fields'
    // fingerprint they belong to). Moves, deletes and files whose keys can
    // be reused check the whole record.
    struct NameStamp {
        std::uint64_t of = 0, id = 0, categoria = 0, descricao = 0;
        bool category = false;
    };
    struct RecordStamp {
        std::int64_t key = 0;  // 0: no such record
        std::uint64_t shortFields = 0;
        std::optional<std::uint64_t> codigo, notas;
        std::optional<NameStamp> names;
    };
    enum class RecordState { Same, Changed, Gone };
    RecordStamp stampOf(int recordNumber) const;
    // Whether a save of the record's code and notes would pass its check:
    // the file still holds, under the record's key, what the save would
    // overwrite, in the same record. Reads only.
    RecordState checkRecord(int recordNumber) const;
    // The window shows this record: its name fields are remembered one by
    // one, when the row still holds what the table last read or wrote there.
    // A failed read is no error: the checks then stay whole-record.
    void noteNames(int recordNumber);
    // After a re-open: the record under stamp.key is to hold what the stamp
    // says (what the window showed before), whatever the open read; the next
    // write to it checks against that.
    void expectRecord(const RecordStamp& stamp);

    // First, then MoveBy(n - 1): how every record is reached.
    void goToRecord(int recordNumber);

    // Value of the named field of the current record. Long text fields with no
    // value read as empty text. Unknown name: "Field '<name>' not found".
    Value fieldValue(std::string_view name) const;
    // Conversions used by the readers: integer fields as 32-bit, text as text.
    std::int32_t intField(std::string_view name) const;
    std::string textField(std::string_view name) const;

    // Edit / set / post on the current record. Nothing is stored before post().
    void edit();
    void setFieldValue(std::string_view name, const Value& value);
    void post();
    void cancel();

    // Appends one record (value i to field i; monostate = no value) and posts it.
    // The new record becomes current.
    void appendRecord(const std::vector<Value>& values);

    // Deletes the current record; the following record becomes current.
    void deleteRecord();
    // Deletes the given records (record numbers, any order) in one go.
    void deleteRecords(std::vector<int> recordNumbers);

    // Every record's short fields in table order, in one scan.
    std::vector<ShortRecord> readShortFields() const;
    // The same scan as the rebuild uses it: the names, kinds and identifiers.
    std::vector<RebuildRecord> readRebuildRecords() const;
    // Every record's ID and PARENTID in table order, in one scan.
    std::vector<RecordIds> readIdentifiers() const;
    // ID and PARENTID of every row as the file holds them now: `records` in
    // table order (index i is record i + 1), `unlisted` the rows no record
    // number names (another program added them since the open), by key.
    // For a write that follows from them: call inside its transaction.
    // While no other program has written since the open this reads nothing
    // but the rows this table itself changed.
    // `records` is shared with the table's own copy, never null.
    struct Identifiers {
        std::shared_ptr<const std::vector<RecordIds>> records;
        std::vector<std::pair<std::int64_t, RecordIds>> unlisted;
    };
    Identifiers identifiersNow() const;
    // Deletes the rows with these keys that no record number names (keys of
    // `unlisted`); a key of a listed record is left alone.
    void deleteUnlistedRows(const std::vector<std::int64_t>& keys);
    // Changes whenever what the file holds may have changed: a write of this
    // table (kept or rolled back), a commit by another program, a re-open.
    // While it stays equal, every record reads as it did.
    struct FileState {
        std::uint64_t open = 0;
        std::int64_t version = 0;
        std::int64_t changes = 0;
        bool operator==(const FileState&) const = default;
    };
    FileState fileState() const;
    // CODIGO of the given record, read directly (no cursor move).
    std::string codigoOf(int recordNumber) const;
    // Calls visit(recordNumber, code) for every record in table order, in one
    // scan under one read lock ("" when there is no value). Far cheaper than
    // codigoOf in a loop, which takes the file's lock once per record.
    // visit must not change the table; the view dies when it returns.
    void forEachCodigo(const std::function<void(int, std::string_view)>& visit) const;

    // For each record in table order, whether its CODIGO with A-Z folded to
    // lower case contains `foldedTerm` (byte containment; the empty term is
    // contained in nothing). One scan of the table.
    std::vector<char> codeContains(const std::string& foldedTerm) const;

    // Read inside a write's transaction, so that what another window or
    // program committed counts. The largest ID of any record, as the rebuild
    // reads it (values it cannot read are skipped), never below 0:
    std::int32_t largestId() const;
    // Whether the record's row is still a category record with this ID.
    bool holdsCategory(int recordNumber, std::int32_t id) const;
    // Throws RecordGoneError or RecordChangedError unless the record's row
    // holds what this table last read or wrote there. Call inside the
    // write's transaction.
    void requireRecord(int recordNumber) const;

    // ---- What writes keep (store/History.h) ----
    // Inside a transaction: the deletes that follow in it keep the rows they
    // remove, in one new trash entry described by `note`, written with them.
    // Returns the entry's number.
    std::int64_t keepRemovalsInTrash(const TrashNote& note);
    // The trash, newest first, and one entry's rows in their table order.
    std::vector<TrashEntry> trashEntries() const;
    std::vector<TrashRow> trashRows(std::int64_t entry) const;
    // Appends the entry's rows as new records in one transaction, read again
    // inside it (TrashEntryGoneError, TrashParentGoneError), and drops the entry.
    PutBackResult putBack(std::int64_t entry);
    // A record's earlier texts and names, newest first.
    std::vector<VersionEntry> versionsOf(int recordNumber) const;
    // How much is kept, and the clock its dates come from (seconds, UTC).
    void setHistoryBounds(const HistoryBounds& bounds);
    void setHistoryClock(std::function<std::int64_t()> clock);

    // All-or-nothing grouping of writes. Nesting is not supported.
    void beginTransaction();
    void commit();
    void rollback();  // also restores the cursor's view of record numbers

    class Transaction {
    public:
        explicit Transaction(SnippetTable& t) : t_(t) { t_.beginTransaction(); }
        ~Transaction() {
            if (!done_) {
                try {
                    t_.rollback();
                } catch (...) {
                }
            }
        }
        void commit() {
            t_.commit();
            done_ = true;
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        SnippetTable& t_;
        bool done_ = false;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> openFile() const;
    std::string path_;
    // The largest key any connection of this table has seen on this path:
    // a re-open never hands out again a key a record held before it (which
    // a record number kept by another window may still name).
    std::int64_t keyFloor_ = 0;
    // What the history keeps, for every connection this table opens.
    int historyDays_ = 30, historyPercent_ = 20;
    std::int64_t historyMinBytes_ = 50LL * 1024 * 1024;
    std::function<std::int64_t()> historyClock_;
    std::unique_ptr<Impl> d_;
};

}  // namespace korvana
