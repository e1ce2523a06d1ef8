// The child's side of the Paradox reading: everything that touches pxlib.
// A crash or a sanitizer report here ends only the child.
extern "C" {
#include <paradox.h>
// pxlib's own stream and blob-header functions; exported by the library but
// not declared in its header.
pxstream_t* px_stream_new_file(pxdoc_t* p, int mode, int close, FILE* fp);
size_t px_mb_read(pxblob_t* p, pxstream_t* stream, size_t numbytes, void* buffer);
int px_mb_seek(pxblob_t* p, pxstream_t* stream, long offset, int whence);
long px_mb_tell(pxblob_t* p, pxstream_t* stream);
size_t px_mb_write(pxblob_t* p, pxstream_t* stream, size_t numbytes, void* buffer);
mbhead_t* get_mb_head(pxblob_t* p, pxstream_t* stream);
// The sanitizers' hook, present only in a sanitizer build.
void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
}

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/InterchangeError.h"
#include "interchange/ParadoxFrames.h"
#include "interchange/ParadoxReader.h"
#include "store/SnippetTable.h"

namespace korvana::interchange::detail {

namespace {

// The text of the latest pxlib message above warning level. It stays until another one replaces
// it, so withPx can quote it after the failing call has returned.
std::string lastPxError;

// pxlib calls this while one of its functions runs. Warnings are dropped, and a null message
// leaves the earlier text in place.
void onPxError(pxdoc_t*, int type, const char* msg, void*) {
    if (type != PX_Warning && msg) lastPxError = msg;
}

// Appends pxlib's own words when there are any; otherwise the message goes out unchanged.
std::string withPx(const std::string& message) {
    return lastPxError.empty() ? message : message + " (pxlib: " + lastPxError + ")";
}

// Collects frames in memory and writes them to the parent's descriptor. Numbers go out in the
// machine's own byte order and size, so the reader at the other end must use the same ones.
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    void byte(char c) { buf_.push_back(c); }
    void raw(const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        buf_.insert(buf_.end(), c, c + n);
    }
    void u32(std::uint32_t v) { raw(&v, sizeof v); }
    // A write to a pipe may take fewer bytes than it was given, so the loop goes on from the first
    // byte not yet taken.
    void flush() {
        std::size_t at = 0;
        while (at < buf_.size()) {
            const ssize_t n = ::write(fd_, buf_.data() + at, buf_.size() - at);
            if (n <= 0) ::_exit(3);  // the parent has gone
            at += std::size_t(n);
        }
        buf_.clear();
    }
    // Called between records: the buffer may grow past 65536 bytes by one whole record before it
    // is written.
    void flushIfLarge() {
        if (buf_.size() > (1u << 16)) flush();
    }
    // Drops what is still in the buffer, so the error frame never lands in the middle of a
    // half-built record. Records flushed earlier have already gone out. The exit status is 0
    // because the frame itself carries the failure: kError, the length, then the text.
    [[noreturn]] void fail(const std::string& message) {
        buf_.clear();
        byte(frames::kError);
        u32(std::uint32_t(message.size()));
        raw(message.data(), message.size());
        flush();
        ::_exit(0);
    }

private:
    int fd_;
    std::vector<char> buf_;
};

// Compares without regard to ASCII case and independently of the locale; `b` must not be null. The
// last comparison is true only when both names end together: "Nome" against "NomeX" stops at zero
// against 'X' and fails.
bool sameName(const char* a, const char* b) {
    if (!a) return false;
    for (; *a && *b; ++a, ++b) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (low(*a) != low(*b)) return false;
    }
    return *a == *b;
}

// The types accepted for the two integer columns. Not all of them are sent as Integer: Number and
// Currency leave as a double, BCD as text.
bool isIntegerType(int t) {
    return t == pxfShort || t == pxfLong || t == pxfAutoInc || t == pxfNumber || t == pxfCurrency || t == pxfBCD;
}
bool isMemoType(int t) { return t == pxfMemoBLOb || t == pxfFmtMemoBLOb || t == pxfBLOb; }
bool isTextType(int t) { return t == pxfAlpha || isMemoType(t); }

// The exact byte width each numeric type must have, checked before a value is decoded, since
// littleEndian32 reads four bytes whatever the field says. The -1 matches no field, because widths
// of zero or less are refused first.
int expectedWidth(int t) {
    switch (t) {
        case pxfShort: return 2;
        case pxfLong:
        case pxfAutoInc: return 4;
        case pxfNumber:
        case pxfCurrency: return 8;
        case pxfBCD: return 17;
        default: return -1;
    }
}

// Gives -1 when the file cannot be examined. For the table that makes the header check fail even
// with zero records; for the blob it is tested by name.
long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Each byte passes through uint8_t first, or a char of 0x80 and above would spread its sign over
// the higher bytes. Bytes 2C 01 00 00 give 300. Building the value bytewise also needs no
// alignment, which a field inside a record does not have.
std::int32_t littleEndian32(const char* p) {
    std::uint32_t v = std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
                      std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
    return std::int32_t(v);
}

// Where one wanted field lies in a raw record: `offset` and `width` are in bytes. `decimals` is
// used only for BCD values.
struct FieldSlot {
    const char* name;
    int type = 0;
    int offset = 0;
    int width = 0;
    int decimals = 0;
};

std::uint16_t littleEndian16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// The data blocks as the file holds them, walked before pxlib reads a
// record: every block of the chain must lie whole inside the file, and the
// records in the blocks must be exactly the header's count. pxlib itself
// reads a cut-off block as empty records and stops at the header's count,
// so either fault would lose records without a word.
void checkBlocks(FrameWriter& out, pxdoc_t* px, const std::string& path, const std::string& tableName, int recordSize,
                 int records, long tableBytes) {
    const pxhead_t* head = px->px_head;
    const std::string damaged = "A tabela " + tableName + " está danificada: ";
    if (!head || head->px_headersize <= 0 || head->px_maxtablesize <= 0)
        out.fail(damaged + "o cabeçalho não descreve os blocos de dados.");
    // The header gives the block size in units of 1024 bytes. With a 2048-byte header and 3 blocks
    // of size 4, the file needs 2048 + 3 * 4096 = 14336 bytes. The sums are made in long long so
    // that large header values do not overflow an int.
    const long long blockSize = (long long)head->px_maxtablesize * 0x400;
    const long long needed = head->px_headersize + (long long)head->px_fileblocks * blockSize;
    if (needed > tableBytes)
        out.fail(damaged + "o arquivo tem " + std::to_string(tableBytes) + " bytes, mas o cabeçalho e os " +
                 std::to_string(head->px_fileblocks) + " blocos de dados precisam de " + std::to_string(needed) +
                 "; o arquivo parece truncado.");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) out.fail("Não foi possível abrir " + tableName + " (" + std::strerror(errno) + ").");
    long long inBlocks = 0;
    // Indexed by block number, which starts at 1, hence the extra element. Meeting a block twice
    // means the chain loops, and the walk would never end.
    std::vector<bool> seen(std::size_t(head->px_fileblocks) + 1, false);
    // A table with no records and no blocks has no chain to walk, whatever its first-block field
    // says.
    unsigned block = records > 0 || head->px_fileblocks > 0 ? head->px_firstblock : 0;
    while (block != 0) {
        // The range test must come first: it keeps the index into `seen` within bounds.
        if (block > head->px_fileblocks || seen[block]) {
            std::fclose(f);
            out.fail(damaged + "a cadeia de blocos de dados está quebrada (bloco " + std::to_string(block) + ").");
        }
        seen[block] = true;
        unsigned char header[6];
        // Block 1 starts right after the header. With a 2048-byte header and 4096-byte blocks,
        // block 3 starts at 2048 + 2 * 4096 = 10240.
        const long long at = head->px_headersize + (long long)(block - 1) * blockSize;
        if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(header, 1, 6, f) != 6) {
            std::fclose(f);
            out.fail(damaged + "o bloco de dados " + std::to_string(block) + " não pôde ser lido.");
        }
        // Bytes 4 and 5 hold the offset of the block's last record, counted from the first one. It
        // is signed: a negative value marks a block without records.
        const int addDataSize = std::int16_t(littleEndian16(header + 4));
        // With records of 100 bytes, an offset of 300 means 300 / 100 + 1 = 4 records, and an
        // offset of 0 means one. The caller has already refused a record size of zero, which would
        // divide by zero here.
        const long long inThis = addDataSize < 0 ? 0 : addDataSize / recordSize + 1;
        // The offset must fall on a record boundary, and the six header bytes plus all records
        // must fit in the block.
        if (addDataSize >= 0 && (addDataSize % recordSize != 0 || 6 + (inThis * recordSize) > blockSize)) {
            std::fclose(f);
            out.fail(damaged + "o bloco de dados " + std::to_string(block) +
                     " diz ter mais registros do que cabem nele.");
        }
        inBlocks += inThis;
        // The first two bytes name the next block; 0 ends the chain.
        block = littleEndian16(header);
    }
    std::fclose(f);
    if (inBlocks != records)
        out.fail(damaged + "o cabeçalho diz " + std::to_string(records) + " registros, mas os blocos de dados têm " +
                 std::to_string(inBlocks) + ". Converter só uma parte perderia registros;" +
                 " a tabela precisa ser reparada no programa antigo antes.");
}

}  // namespace

// Never returns: it ends the process after sending either all records and kDone, or an error
// frame. The order matters: header and blocks are checked before any record is read, and the
// fields are located before the blob, which is opened only if one of them needs it.
void readInChild(int fd, const ParadoxSource& source) {
    // Crashes end this process as crashes, not in the parent's handlers.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
    // A weak function that nothing defines has a null address, so this tests which kind of build
    // is running.
    if (__sanitizer_set_death_callback) {
        __sanitizer_set_death_callback(nullptr);
    } else if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        // pxlib prints its own English warnings; what the user reads comes
        // through the parent, in Portuguese. A sanitizer build keeps its reports.
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }

    FrameWriter out(fd);
    const std::string tableName = inQuotes(source.table);
    const std::string blobName = inQuotes(source.blob.empty() ? "banco.mb" : source.blob);

    PX_boot();
    pxdoc_t* px = PX_new2(onPxError, nullptr, nullptr, nullptr);
    if (!px) out.fail("Sem memória para ler a tabela Paradox.");
    if (PX_open_file(px, source.table.c_str()) < 0)
        out.fail(withPx("O arquivo " + tableName + " não é uma tabela Paradox que se possa ler."));

    const int recordSize = PX_get_recordsize(px);
    const int records = PX_get_num_records(px);
    const int fieldCount = PX_get_num_fields(px);
    pxfield_t* fields = PX_get_fields(px);
    const long tableBytes = fileSize(source.table);
    // Later steps rely on this: recordSize sizes the record buffer and is a divisor in
    // checkBlocks. The product is made in 64 bits; 1000 records of 200 bytes, for example, cannot
    // come from a file of 150000 bytes.
    if (recordSize <= 0 || records < 0 || fieldCount <= 0 || !fields ||
        (long long)records * recordSize > (long long)tableBytes)
        out.fail("O cabeçalho da tabela " + tableName + " está danificado: " + std::to_string(records) +
                 " registros de " + std::to_string(recordSize) + " bytes não cabem no arquivo.");

    checkBlocks(out, px, source.table, tableName, recordSize, records, tableBytes);

    // In the order of kFieldNames, which is also the order the values are sent in, whatever the
    // order of the table's own columns.
    FieldSlot slots[6];
    {
        int offset = 0;
        for (int i = 0; i < 6; ++i) slots[i].name = SnippetTable::kFieldNames[i];
        std::vector<bool> found(6, false);
        // A field's offset is the sum of the widths before it, so unwanted fields must be counted
        // too: widths 4, 30 and 10 give offsets 0, 4 and 34.
        for (int f = 0; f < fieldCount; ++f) {
            const pxfield_t& field = fields[f];
            // Guarantees that every slot lies whole inside the record buffer, which the decoding
            // below does not check again.
            if (field.px_flen <= 0 || offset + field.px_flen > recordSize)
                out.fail("A descrição dos campos da tabela " + tableName + " está danificada.");
            for (int i = 0; i < 6; ++i) {
                // The first field of a given name wins; a later one of the same name is passed
                // over.
                if (found[i] || !sameName(field.px_fname, slots[i].name)) continue;
                found[i] = true;
                slots[i].type = static_cast<unsigned char>(field.px_ftype);
                slots[i].offset = offset;
                slots[i].width = field.px_flen;
                slots[i].decimals = field.px_fdc;
            }
            offset += field.px_flen;
        }
        for (int i = 0; i < 6; ++i) {
            if (!found[i])
                out.fail("A tabela " + tableName + " não tem o campo " + slots[i].name +
                         ": não é uma tabela de snippets.");
            const int t = slots[i].type;
            // The first two names are the integer columns, the other four hold text.
            const bool integer = i < 2;
            const bool fits = integer ? isIntegerType(t) && slots[i].width == expectedWidth(t) : isTextType(t);
            // A memo field ends in ten bytes that describe its value. A narrower one would give a
            // negative leader when the record is decoded.
            if (!fits || (isMemoType(t) && slots[i].width < 10))
                out.fail("O campo " + std::string(slots[i].name) + " da tabela " + tableName +
                         " é de um tipo que não se converte (tipo Paradox " + std::to_string(t) + ", " +
                         std::to_string(slots[i].width) + " bytes); esperava-se " +
                         (integer ? "um número inteiro." : "um texto ou memo."));
        }
    }

    // Only the six wanted fields count: a memo in some other column does not make the blob file
    // necessary.
    bool needsBlob = false;
    for (const FieldSlot& s : slots) needsBlob = needsBlob || isMemoType(s.type);
    long blobBytes = -1;
    if (needsBlob) {
        if (source.blob.empty())
            out.fail("A tabela " + tableName + " guarda textos longos no arquivo banco.mb, que não está ao lado dela.");
        blobBytes = fileSize(source.blob);
        FILE* fp = std::fopen(source.blob.c_str(), "rb");
        if (!fp || blobBytes < 0) out.fail("Não foi possível abrir " + blobName + " (" + std::strerror(errno) + ").");
        // pxlib's PX_set_blob_file overflows a stack buffer while indexing
        // the blocks of any non-empty blob file, so the blob is opened with
        // pxlib's lower-level functions, without that index; reading a
        // value needs only the stream and the header.
        pxblob_t* blob = PX_new_blob(px);
        if (!blob) out.fail("Sem memória para ler " + blobName + ".");
        // The stream and its four functions are in place before the header is read through them.
        blob->mb_stream = px_stream_new_file(px, pxfFileRead, px_true, fp);
        blob->read = px_mb_read;
        blob->seek = px_mb_seek;
        blob->tell = px_mb_tell;
        blob->write = px_mb_write;
        if (!blob->mb_stream || !(blob->mb_head = get_mb_head(blob, blob->mb_stream)))
            out.fail(withPx("O arquivo " + blobName + " não é o arquivo de textos longos de uma tabela Paradox."));
        // PX_get_data_blob is given only the document, so the blob has to be attached to it.
        px->px_blob = blob;
    }

    std::vector<char> data(std::size_t(recordSize) + 1, 0);
    for (int r = 0; r < records; ++r) {
        const std::string where = " do registro " + std::to_string(r + 1) + " da tabela " + tableName;
        int deleted = 0;
        pxdatablockinfo_t info;
        if (!PX_get_record2(px, r, data.data(), &deleted, &info))
            out.fail(withPx("Não foi possível ler o registro " + std::to_string(r + 1) + " da tabela " + tableName +
                            "; o arquivo parece danificado."));
        // A record frame is this byte and then six values, each a kind byte with its payload: a
        // length and bytes for Text, eight bytes for Integer or Number, nothing for Null.
        out.byte(frames::kRecord);
        for (const FieldSlot& s : slots) {
            char* at = data.data() + s.offset;
            const std::string what = "O valor do campo " + std::string(s.name) + where;
            // The length goes first, so the text may contain any byte, zeros and line breaks
            // included.
            auto text = [&](const char* p, std::size_t n) {
                out.byte(char(ParadoxValue::Kind::Text));
                out.u32(std::uint32_t(n));
                out.raw(p, n);
            };
            auto null = [&] { out.byte(char(ParadoxValue::Kind::Null)); };
            switch (s.type) {
                case pxfShort: {
                    short v = 0;
                    // The PX_get_data functions answer alike: below zero is a failure, zero is a
                    // field without a value, above zero means the value was stored.
                    const int k = PX_get_data_short(px, at, s.width, &v);
                    if (k < 0) out.fail(withPx(what + " não pôde ser lido."));
                    if (k == 0) {
                        null();
                        break;
                    }
                    // Widened to 64 bits so that short and long fields send the same eight-byte
                    // payload.
                    const std::int64_t w = v;
                    out.byte(char(ParadoxValue::Kind::Integer));
                    out.raw(&w, sizeof w);
                    break;
                }
                case pxfLong:
                case pxfAutoInc: {
                    // All zero bytes is no value; pxlib reads it as -2^31.
                    if (littleEndian32(at) == 0) {
                        // A real 0 does not end up here: since zero bytes read as -2^31, a stored
                        // 0 has its top bit set.
                        null();
                        break;
                    }
                    long v = 0;
                    const int k = PX_get_data_long(px, at, s.width, &v);
                    if (k < 0) out.fail(withPx(what + " não pôde ser lido."));
                    if (k == 0) {
                        null();
                        break;
                    }
                    const std::int64_t w = v;
                    out.byte(char(ParadoxValue::Kind::Integer));
                    out.raw(&w, sizeof w);
                    break;
                }
                case pxfNumber:
                case pxfCurrency: {
                    double v = 0;
                    const int k = PX_get_data_double(px, at, s.width, &v);
                    if (k < 0) out.fail(withPx(what + " não pôde ser lido."));
                    if (k == 0) {
                        null();
                        break;
                    }
                    // Sent as the double it is, even for an integer column; nothing is rounded
                    // here.
                    out.byte(char(ParadoxValue::Kind::Number));
                    out.raw(&v, sizeof v);
                    break;
                }
                case pxfBCD: {
                    char* v = nullptr;
                    const int k = PX_get_data_bcd(px, reinterpret_cast<unsigned char*>(at), s.decimals, &v);
                    if (k < 0) out.fail(withPx(what + " não pôde ser lido."));
                    if (k == 0 || !v) {
                        null();
                        break;
                    }
                    text(v, std::strlen(v));
                    // pxlib allocated this string, so it goes back through the document's own free
                    // function, once text() has copied it into the buffer.
                    px->free(px, v);
                    break;
                }
                case pxfAlpha: {
                    char* v = nullptr;
                    const int k = PX_get_data_alpha(px, at, s.width, &v);
                    if (k < 0) out.fail(withPx(what + " não pôde ser lido."));
                    if (k == 0 || !v) {
                        null();
                        break;
                    }
                    // A text that fills its field has no room for a closing zero there, so the
                    // field's width bounds the search.
                    text(v, strnlen(v, std::size_t(s.width)));
                    px->free(px, v);
                    break;
                }
                default: {  // the memo and blob kinds
                    // The bytes before the last ten hold the start of the text itself, and the
                    // size follows four bytes into those ten. In a field of 250 bytes the leader
                    // is 240 long and the size is at bytes 244 to 247.
                    const int leader = s.width - 10;
                    const std::int32_t size = littleEndian32(at + leader + 4);
                    // An empty memo is therefore sent as Null, not as a Text of length zero.
                    if (size <= 0) {
                        null();
                        break;
                    }
                    // A value no longer than the leader lies in the record and needs no blob. A
                    // longer one cannot exceed the blob file: with a leader of 240, a size of 5000
                    // against a blob of 4096 bytes is refused before pxlib acts on it.
                    if (size > leader && (!needsBlob || size > blobBytes))
                        out.fail(what + " está no arquivo " + blobName +
                                 ", que é curto demais para ele: " + "o arquivo parece truncado ou danificado.");
                    char* v = nullptr;
                    int mod = 0, got = 0;
                    const int k = PX_get_data_blob(px, at, s.width, &mod, &got, &v);
                    // Getting a different number of bytes than the field announces counts as
                    // damage, so a shortened text is never passed on as whole.
                    if (k < 0 || (k > 0 && (!v || got != size)))
                        out.fail(withPx(what + " não pôde ser lido de " + blobName +
                                        "; o arquivo parece truncado ou danificado."));
                    if (k == 0 || !v) {
                        null();
                        break;
                    }
                    text(v, std::size_t(got));
                    px->free(px, v);
                    break;
                }
            }
        }
        out.flushIfLarge();
    }
    // Tells a finished reading from one cut short by a crash; the count lets the reader compare it
    // with the records received.
    out.byte(frames::kDone);
    out.u32(std::uint32_t(records));
    // Must come before _exit, which runs no destructors and would lose whatever is still buffered.
    out.flush();
    ::_exit(0);
}

}  // namespace korvana::interchange::detail
