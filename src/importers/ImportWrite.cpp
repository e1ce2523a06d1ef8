// The write: a copy of the library first, then every record of the plan in
// one transaction through the store's checked writes.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>

#include "backup/Backup.h"
#include "importers/Import.h"
#include "store/SnippetTable.h"
#include "text/Terminal.h"
#include "text/Text.h"

namespace korvana::importers {

namespace fs = std::filesystem;

namespace {

// The copies folder of the library, as its automatic copies use; beside the
// library when there is none (neither XDG_DATA_HOME nor HOME).
std::string makeBackup(const std::string& library, const std::string& date) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    fs::path folder, stem;
    if (const auto root = backup::backupRoot()) {
        folder = backup::prepareCopiesFolder(library, *root);
        stem = "antes-da-importacao-" + date + "-" + clock;
    } else {
        folder = fs::absolute(library).parent_path();
        stem = fs::path(library).filename().string() + ".antes-da-importacao-" + date + "-" + clock;
    }
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? std::string() : concat({"-", std::to_string(n)});
        const fs::path target = folder / concat({stem.string(), number, ".db"});
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        backup::copyLibrary(library, target.string());
        return target.string();
    }
}

std::string freeName(const SnippetTable& table, const std::string& base) {
    std::vector<std::string> taken;
    for (const ShortRecord& r : table.readShortFields()) {
        if (!isCategoryRecord(r)) continue;
        try {
            if (valueToInt(r.parentId) != 0) continue;
        } catch (const StoreError&) {
            continue;
        }
        if (const auto* name = std::get_if<std::string>(&r.categoria)) taken.push_back(*name);
    }
    std::string name = base;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = base + " " + std::to_string(n);
    return name;
}

}  // namespace

Written write(const Prepared& prepared, const std::string& library, const std::string& date, const Progress& progress) {
    using I = std::int64_t;
    const std::string failure = "Não foi possível importar para a biblioteca " + inQuotes(library);
    Written w;
    try {
        SnippetTable table(library);
        table.open();
        SnippetTable::Transaction tx(table);
        const std::vector<PlanItem>& items = prepared.plan.items();
        const std::int64_t first = std::int64_t(table.largestId()) + 1;
        if (first + std::int64_t(prepared.plan.categories()) > std::numeric_limits<std::int32_t>::max())
            throw ImportError(failure + ": não há identificadores livres para tantas categorias. Nada foi gravado.");
        std::int32_t next = std::int32_t(first);
        w.category = freeName(table, categoryName(prepared.format, date));
        w.categoryId = next++;
        // The first record also shows that the file may be written at all,
        // before any copy is made.
        table.appendRecord(
            {Value(I(w.categoryId)), Value(I(0)), Value(w.category), Value(std::string("-")), Value(), Value()});
        try {
            w.backup = makeBackup(library, date);
        } catch (const std::exception& e) {
            throw ImportError("A cópia de segurança de " + inQuotes(library) +
                              " não pôde ser feita, e nada foi "
                              "importado.\n" +
                              e.what());
        }
        std::vector<std::int32_t> ids;
        ids.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const PlanItem& item = items[i];
            const std::int32_t parent = item.parent == Sink::kTop ? w.categoryId : ids[std::size_t(item.parent) - 1];
            if (item.category) {
                ids.push_back(next);
                table.appendRecord(
                    {Value(I(next)), Value(I(parent)), Value(item.name), Value(std::string("-")), Value(), Value()});
                ++next;
            } else {
                ids.push_back(0);
                table.appendRecord({Value(I(parent)), Value(I(0)), Value(std::string()), Value(item.name),
                                    Value(item.code), Value(item.notes)});
            }
            if (progress && (i % 256 == 0)) progress(i, items.size());
        }
        tx.commit();
        if (progress) progress(items.size(), items.size());
    } catch (const StoreError& e) {
        // Ours first, then the store's own words.
        throw ImportError(failure + ". Nada foi gravado.\n" + e.what());
    }
    return w;
}

}  // namespace korvana::importers
