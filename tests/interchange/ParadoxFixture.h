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
    return {{"ID", pxfLong, 4},        {"PARENTID", pxfLong, 4},      {"CATEGORIA", pxfAlpha, 60},
            {"DESCRICAO", pxfAlpha, 120}, {"CODIGO", pxfMemoBLOb, 30}, {"NOTAS", pxfFmtMemoBLOb, 20}};
}

// Writes `db` (and `mb` when a field is a memo), then deletes the rows at
// the given 0-based positions, one by one. pxlib's delete crashes on a
// record holding memo text, so rows to delete must hold none.
inline void writeParadoxTable(const std::string& db, const std::string& mb, const std::vector<PxField>& fields,
                              const std::vector<PxRow>& rows, const std::vector<int>& deleteAt = {}) {
    pxdoc_t* px = PX_new();
    auto* f = static_cast<pxfield_t*>(px->malloc(px, fields.size() * sizeof(pxfield_t), "fields"));
    bool memo = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        f[i].px_fname = PX_strdup(px, fields[i].name.c_str());
        f[i].px_ftype = char(fields[i].type);
        f[i].px_flen = fields[i].width;
        f[i].px_fdc = fields[i].decimals;
        memo = memo || fields[i].type == pxfMemoBLOb || fields[i].type == pxfFmtMemoBLOb || fields[i].type == pxfBLOb;
    }
    if (PX_create_file(px, f, int(fields.size()), db.c_str(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("PX_create_file failed");
    if (memo && PX_set_blob_file(px, mb.c_str()) < 0) throw std::runtime_error("PX_set_blob_file failed");
    const int size = PX_get_recordsize(px);
    for (const PxRow& row : rows) {
        std::vector<char> data(std::size_t(size), 0);
        int offset = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            char* at = data.data() + offset;
            const PxField& fd = fields[i];
            offset += fd.width;
            const PxCell& cell = i < row.size() ? row[i] : PxCell{};
            if (std::holds_alternative<std::monostate>(cell)) continue;
            switch (fd.type) {
                case pxfShort: PX_put_data_short(px, at, 2, short(std::get<long long>(cell))); break;
                case pxfLong:
                case pxfAutoInc: PX_put_data_long(px, at, 4, int(std::get<long long>(cell))); break;
                case pxfNumber:
                case pxfCurrency: PX_put_data_double(px, at, 8, std::get<double>(cell)); break;
                case pxfAlpha: {
                    std::string s = std::get<std::string>(cell);
                    PX_put_data_alpha(px, at, fd.width, s.data());
                    break;
                }
                default: {
                    std::string s = std::get<std::string>(cell);
                    PX_put_data_blob(px, at, fd.width, s.data(), int(s.size()));
                }
            }
        }
        if (PX_put_record(px, data.data()) < 0) throw std::runtime_error("PX_put_record failed");
    }
    for (int at : deleteAt)
        if (PX_delete_record(px, at) < 0) throw std::runtime_error("PX_delete_record failed");
    PX_close(px);
    PX_delete(px);
}

}  // namespace korvana::testing
