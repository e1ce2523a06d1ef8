/*
 * Turns a Paradox table into a new library that takes over its name. conversionNames settles the
 * paths, then convertParadox refuses what it must not overwrite and streams the records from
 * readParadoxTable through convert into a RecordWriter on a temporary file. Only when that file is
 * finished and its report has run do the originals get their kept names, and the rename follows.
 * Until the rename both originals still have their old names, so a failure is undone by removing
 * what this run made.
 */
#include "interchange/ParadoxConversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "interchange/InterchangeError.h"
#include "interchange/OutputFiles.h"
#include "interchange/ParadoxReader.h"
#include "settings/IniFile.h"
#include "store/RecordStream.h"
#include "store/SnippetTable.h"

namespace korvana::interchange {

namespace fs = std::filesystem;

namespace {

// Bytes outside A to Z stay as they are: BANCO.MB matches banco.mb, but an accented letter has to
// agree byte for byte.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Compares device and inode, so two hard links to one file count as the same. A missing or empty
// path gives false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Integers in range, integral numbers, and BCD text such as "12.000".
std::int64_t toInteger(const ParadoxValue& v, const std::string& what) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Never returns: the checks below call it as a plain statement and count on the throw to leave
    // toInteger.
    auto refuse = [&](const std::string& shown) -> std::int64_t {
        throw InterchangeError(what + " (" + shown + ") não é um número inteiro de 32 bits. Nada foi gravado.");
    };
    switch (v.kind) {
        case ParadoxValue::Kind::Integer:
            if (v.integer < lo || v.integer > hi) refuse(std::to_string(v.integer));
            return v.integer;
        case ParadoxValue::Kind::Number: {
            // The range is checked before the cast below, because converting a double that does
            // not fit the integer type is undefined. 12.0 passes as 12; 12.5, infinity and NaN are
            // refused.
            if (!std::isfinite(v.number) || std::trunc(v.number) != v.number || v.number < lo || v.number > hi) {
                char shown[64];
                std::snprintf(shown, sizeof shown, "%.17g", v.number);
                refuse(shown);
            }
            return std::int64_t(v.number);
        }
        default: {
            const std::string& s = v.bytes;
            std::size_t i = 0;
            bool negative = false;
            if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
                negative = s[0] == '-';
                i = 1;
            }
            std::int64_t n = 0;
            std::size_t digits = 0;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
                n = n * 10 + (s[i] - '0');
                // Stopping here keeps n small enough that the next multiplication cannot overflow,
                // however many digits follow. One above the maximum is let through so that
                // "-2147483648" can reach the sign step; without the minus, the range check after
                // that step refuses it.
                if (n > std::int64_t(hi) + 1) refuse(s);
            }
            // Only zeros may follow the point: "12.000" reaches the end of the text, while "12.5"
            // stops at the 5 and is refused because i is short of the size.
            if (i < s.size() && s[i] == '.')
                for (++i; i < s.size() && s[i] == '0'; ++i) {
                }
            if (digits == 0 || i != s.size()) refuse(s);
            n = negative ? -n : n;
            if (n < lo || n > hi) refuse(s);
            return n;
        }
    }
}

// Null passes for every field, before any check of kind. Fields 0 and 1 become integers, also from
// numbers or decimal text; the others must arrive as text. The record number serves only the error
// message.
StoredValue convert(const ParadoxValue& v, int field, int recordNumber) {
    if (v.kind == ParadoxValue::Kind::Null) return StoredValue::null();
    const std::string what = "O valor do campo " + std::string(SnippetTable::kFieldNames[field]) + " do registro " +
                             std::to_string(recordNumber);
    if (field < 2) return StoredValue::ofInteger(toInteger(v, what));
    if (v.kind != ParadoxValue::Kind::Text) throw InterchangeError(what + " não é um texto. Nada foi gravado.");
    return StoredValue::ofText(cp1252ToUtf8(v.bytes));
}

}  // namespace

// For "dados/Banco.DB" the stem is "Banco", so the kept names are "dados/Banco.paradox.DB" and
// "dados/Banco.paradox.mb". The exact "Banco.mb" wins over other spellings; without it, the first
// match in directory order is taken.
ConversionNames conversionNames(const std::string& table) {
    const fs::path p(table);
    const fs::path folder = p.parent_path();
    const std::string stem = p.stem().string();
    ConversionNames names;
    names.table = table;
    names.keptTable = (folder / (stem + ".paradox" + p.extension().string())).string();
    names.keptBlob = (folder / (stem + ".paradox.mb")).string();
    const fs::path exact = folder / (stem + ".mb");
    if (existsAtAll(exact.string())) {
        names.blob = exact.string();
    } else {
        // Files copied from Windows often arrive as BANCO.MB.
        std::error_code ec;
        const std::string want = lowerAscii(stem + ".mb");
        // A bare file name has an empty parent path, which cannot be listed, hence ".". If the
        // folder cannot be opened, ec takes the error, the loop runs zero times and blob stays
        // empty.
        for (const auto& e : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
            if (lowerAscii(e.path().filename().string()) == want) {
                // Built from folder again, not from e.path(), so a bare table name gives
                // "BANCO.MB" and not "./BANCO.MB".
                names.blob = (folder / e.path().filename()).string();
                break;
            }
        }
    }
    return names;
}

ConversionResult convertParadox(const std::string& table, int stallSeconds) {
    ConversionResult result;
    result.names = conversionNames(table);
    const ConversionNames& n = result.names;
    // A killed run's leftovers go first, also when its library was made.
    const std::string folder = fs::path(table).parent_path().string();
    for (const std::string& name : {n.table, n.keptTable, n.keptBlob})
        removeDeadTemporaries(folder, fs::path(name).filename().string());

    struct stat st;
    if (::stat(table.c_str(), &st) != 0)
        throw InterchangeError("O arquivo " + inQuotes(table) + " não foi encontrado (" + std::strerror(errno) + ").");
    if (!S_ISREG(st.st_mode)) throw InterchangeError(inQuotes(table) + " não é um arquivo.");
    if (looksLikeSqlite(table))
        throw InterchangeError("O arquivo " + inQuotes(table) +
                               " já é uma biblioteca do Korvana (SQLite); não há nada a converter.");
    // Names a run interrupted after keeping the originals left behind are
    // the originals themselves, and may be kept again.
    for (const auto& [original, kept] : {std::pair{n.table, n.keptTable}, std::pair{n.blob, n.keptBlob}})
        if (existsAtAll(kept) && !(!original.empty() && sameFile(original, kept)))
            throw InterchangeError("O arquivo " + inQuotes(kept) +
                                   ", onde o original seria guardado, já existe. Nada foi gravado.");

    // The rename at the end works only within one file system, so the new file has to lie in the
    // table's folder.
    const std::string temporary = temporaryBeside(table);
    try {
        RecordWriter writer(temporary);  // removes the file unless finished
        const TemporaryLock lock(temporary);
        StoredRecord out;
        {
            readParadoxTable(
                {table, n.blob},
                [&](int recordNumber, const ParadoxRecord& in) {
                    // Every slot is overwritten for each record, so reusing out carries nothing
                    // over from the one before.
                    for (int f = 0; f < 6; ++f) out[f] = convert(in[f], f, recordNumber);
                    writer.append(out);
                },
                stallSeconds);
            writer.finish();
        }
    } catch (const StoreError& e) {
        throw InterchangeError("Não foi possível gravar a nova biblioteca " + inQuotes(table) + " (" +
                               aboutTarget(e.what(), temporary, table) + "). Nada foi gravado.");
    }

    std::vector<std::string> made;  // what to undo if a step fails
    // Runs inside the catch blocks below, so it uses the error_code form of remove: a file that
    // cannot be removed must not replace the error being reported.
    auto undo = [&] {
        std::error_code ec;
        for (const std::string& f : made) fs::remove(f, ec);
        fs::remove(temporary, ec);
    };
    try {
        // The new library is opened and checked before an original is touched, so a StoreError
        // here costs only the temporary file.
        result.tree = LibraryTree(temporary).report();
        // When an interrupted run already gave the table its kept name, there is nothing to keep.
        // The name then also stays out of made, so undo does not delete it.
        if (!sameFile(n.table, n.keptTable)) {
            keepCopy(n.table, n.keptTable);
            made.push_back(n.keptTable);
        }
        if (!n.blob.empty() && !sameFile(n.blob, n.keptBlob)) {
            keepCopy(n.blob, n.keptBlob);
            made.push_back(n.keptBlob);
        }
        // The rename takes the old table's name away, and from then on only the kept name leads to
        // it. That is why the folder is synced before the rename as well as after it.
        syncFolderOf(table);
        // The one step that changes what "banco.db" is: atomic, so the name
        // holds either the whole table or the whole new library.
        if (::rename(temporary.c_str(), table.c_str()) != 0)
            throw InterchangeError("Não foi possível dar à nova biblioteca o nome " + inQuotes(table) + " (" +
                                   std::strerror(errno) + "). Nada foi alterado.");
    } catch (const StoreError& e) {
        undo();
        throw InterchangeError("A nova biblioteca " + inQuotes(table) + " não pôde ser verificada (" +
                               aboutTarget(e.what(), temporary, table) + "). Nada foi alterado.");
    } catch (...) {
        undo();
        throw;
    }
    if (!n.blob.empty()) ::unlink(n.blob.c_str());  // kept as keptBlob
    syncFolderOf(table);
    return result;
}

}  // namespace korvana::interchange
