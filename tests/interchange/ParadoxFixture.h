// Paradox tables for the tests, written with pxlib's own writer.
#pragma once

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace korvana::testing {

struct PxField {
    std::string name;
    int type;
    int width;
    int decimals = 0;
};

// No value, an integer, a number, or Windows-1252 bytes.
using PxCell = std::variant<std::monostate, long long, double, std::string>;
using PxRow = std::vector<PxCell>;

// The six fields as the old program's table had them: long integers, alpha
// names, and memos with a short leader in the record.
inline std::vector<PxField> standardFields() {
    return {{"ID", pxfLong, 4},           {"PARENTID", pxfLong, 4},    {"CATEGORIA", pxfAlpha, 60},
            {"DESCRICAO", pxfAlpha, 120}, {"CODIGO", pxfMemoBLOb, 30}, {"NOTAS", pxfFmtMemoBLOb, 20}};
}

// Writes a table record by record with pxlib's writer.
class ParadoxTableWriter {
public:
    ParadoxTableWriter(const std::string& db, const std::string& mb, const std::vector<PxField>& fields)
        : fields_(fields), px_(PX_new()) {
        auto* f = static_cast<pxfield_t*>(px_->malloc(px_, fields.size() * sizeof(pxfield_t), "fields"));
        bool memo = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            f[i].px_fname = PX_strdup(px_, fields[i].name.c_str());
            f[i].px_ftype = char(fields[i].type);
            f[i].px_flen = fields[i].width;
            f[i].px_fdc = fields[i].decimals;
            const int t = fields[i].type;
            memo = memo || t == pxfMemoBLOb || t == pxfFmtMemoBLOb || t == pxfBLOb;
        }
        if (PX_create_file(px_, f, int(fields.size()), db.c_str(), pxfFileTypNonIndexDB) < 0)
            throw std::runtime_error("PX_create_file failed");
        if (memo && PX_set_blob_file(px_, mb.c_str()) < 0) throw std::runtime_error("PX_set_blob_file failed");
    }
    ~ParadoxTableWriter() {
        PX_close(px_);
        PX_delete(px_);
    }
    ParadoxTableWriter(const ParadoxTableWriter&) = delete;
    ParadoxTableWriter& operator=(const ParadoxTableWriter&) = delete;

    void add(const PxRow& row) {
        std::vector<char> data(std::size_t(PX_get_recordsize(px_)), 0);
        int offset = 0;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            char* at = data.data() + offset;
            const PxField& fd = fields_[i];
            offset += fd.width;
            const PxCell& cell = i < row.size() ? row[i] : PxCell{};
            if (std::holds_alternative<std::monostate>(cell)) continue;
            switch (fd.type) {
                case pxfShort: PX_put_data_short(px_, at, 2, short(std::get<long long>(cell))); break;
                case pxfLong:
                case pxfAutoInc: PX_put_data_long(px_, at, 4, int(std::get<long long>(cell))); break;
                case pxfNumber:
                case pxfCurrency: PX_put_data_double(px_, at, 8, std::get<double>(cell)); break;
                case pxfAlpha: {
                    std::string s = std::get<std::string>(cell);
                    PX_put_data_alpha(px_, at, fd.width, s.data());
                    break;
                }
                default: {
                    std::string s = std::get<std::string>(cell);
                    PX_put_data_blob(px_, at, fd.width, s.data(), int(s.size()));
                }
            }
        }
        if (PX_put_record(px_, data.data()) < 0) throw std::runtime_error("PX_put_record failed");
    }
    // pxlib's delete crashes on a record holding memo text, so rows to
    // delete must hold none.
    void remove(int at) {
        if (PX_delete_record(px_, at) < 0) throw std::runtime_error("PX_delete_record failed");
    }

private:
    std::vector<PxField> fields_;
    pxdoc_t* px_;
};

// Writes `db` (and `mb` when a field is a memo), then deletes the rows at
// the given 0-based positions, one by one.
inline void writeParadoxTable(const std::string& db, const std::string& mb, const std::vector<PxField>& fields,
                              const std::vector<PxRow>& rows, const std::vector<int>& deleteAt = {}) {
    ParadoxTableWriter w(db, mb, fields);
    for (const PxRow& row : rows) w.add(row);
    for (int at : deleteAt) w.remove(at);
}

}  // namespace korvana::testing
