// The import reads the file as a stream of parser events (nlohmann's SAX
// interface) and writes each record as soon as it is complete, so memory
// stays bounded by the largest single value, whatever the file's size.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "interchange/InterchangeError.h"
#include "interchange/JsonExchange.h"
#include "interchange/JsonFastReader.h"
#include "interchange/JsonFormat.h"
#include "interchange/OutputFiles.h"
#include "interchange/RecordPipe.h"
#include "store/RecordStream.h"
#include "store/SnippetTable.h"

namespace korvana::interchange {

namespace {

using Json = nlohmann::json;

// A file read in chunks that follows where each token starts: no single
// token (a text with its escapes, a number, a word) may grow beyond the
// value limit, so none can fill memory. Blank space between tokens costs
// nothing and is not counted.
class BoundedInput : public std::streambuf {
public:
    BoundedInput(std::FILE* f, std::uint64_t limit) : f_(f), limit_(limit) {}
    // Bytes of earlier chunks plus those taken from this one: 100 bytes into the second full chunk
    // gives 65536 + 100 = 65636.
    std::uint64_t position() const { return before_ + std::uint64_t(gptr() - eback()); }

protected:
    int_type underflow() override {
        // Adds the size of the chunk about to be replaced, so it must come before setg(). On the
        // first call both pointers are null and it adds 0.
        before_ += std::uint64_t(egptr() - eback());
        const std::size_t n = std::fread(buf_, 1, sizeof buf_, f_);
        // The whole chunk is measured before the parser gets its first byte.
        follow(n);
        setg(buf_, buf_, buf_ + n);
        return n == 0 ? traits_type::eof() : traits_type::to_int_type(buf_[0]);
    }

private:
    // Walks the chunk with just enough JSON knowledge to tell texts from the rest. Its state lives
    // in members, so a token that spans several chunks is counted as one.
    void follow(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = buf_[i];
            if (inText_) {
                ++token_;
                // The byte after a backslash is passed over, so the escaped quote in "a\"b" does
                // not end the text.
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    inText_ = false, token_ = 0;
            } else if (c == '"') {
                inText_ = true;
                token_ = 1;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == '{' ||
                       c == '}' || c == ',' || c == ':') {
                token_ = 0;
            } else {
                // Part of a number or word, or a stray byte; the count runs until blank space,
                // punctuation or a quote.
                ++token_;
            }
            if (token_ > limit_) {
                // Places the read pointer on the offending byte, so that position(), which the
                // error message uses, points there and not at the start of the chunk.
                setg(buf_, buf_ + i, buf_ + n);
                throw InterchangeError("um valor passa do limite de " + std::to_string(limit_) + " bytes");
            }
        }
    }

    std::FILE* f_;
    std::uint64_t limit_;
    char buf_[1 << 16];
    // Bytes in the chunks before the current one.
    std::uint64_t before_ = 0;
    std::uint64_t token_ = 0;  // bytes of the token being read
    bool inText_ = false, escaped_ = false;
};

// A state machine over parser events. A callback either moves state_ on or throws InterchangeError
// through fail(); none returns false, so both parsers may ignore the results. The usual path is
// Start, Top, TopValue, Records, then for each record Record and RecordValue in turn, back to
// Records, Top and Done. A record goes to the pipe when its object closes.
class Reader : public nlohmann::json_sax<Json> {
public:
    Reader(RecordPipe& out, std::string library, std::string temporary)
        : out_(out), library_(std::move(library)), temporary_(std::move(temporary)) {}

    // Call after a parse that succeeded. The top-level keys may come in any order, so a missing
    // one shows only at the end.
    void finishCheck() const {
        if (state_ != State::Done) fail("o arquivo termina antes do fim");
        if (!sawFormat_) fail("falta a chave \"format\"; não é uma biblioteca exportada pelo Korvana");
        if (!sawVersion_) fail("falta a chave \"version\"");
        if (!sawRecords_) fail("falta a lista \"records\"");
    }

    bool null() override { return value(StoredValue::null(), "null"); }
    // No place in the format takes a boolean, so this ends in an error in whatever state it comes.
    bool boolean(bool b) override { return other(b ? "true" : "false"); }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        // The store's integers are signed: 9223372036854775807 passes, and one more is refused
        // instead of wrapping to a negative number.
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return other("um inteiro fora dos 64 bits com sinal");
        return integer(std::int64_t(v));
    }
    bool number_float(number_float_t v, const string_t& written) override {
        // Comes before the integer test below, so {"real": 100000000000000000000} is accepted as a
        // real although it has no point.
        if (state_ == State::SpecialValue && special_ == "real") return specialDone(StoredValue::ofReal(v));
        // The parser hands on an integer too large for 64 bits as a float.
        if (written.find_first_of(".eE") == std::string::npos) return other("um inteiro fora dos 64 bits com sinal");
        return other("um número com parte fracionária");
    }
    // Texts may stand in four places: the value of "format", the list of field names, a record's
    // field, and inside a special object. Elsewhere they are refused.
    bool string(string_t& s) override {
        switch (state_) {
            case State::TopValue:
                if (topKey_ == "format") {
                    if (s != json::kFormatName) fail("\"format\" não é \"" + std::string(json::kFormatName) + "\"");
                    state_ = State::Top;
                    return true;
                }
                return other("um texto");
            case State::Fields:
                fields_.push_back(std::move(s));
                // Checked at each name, so an overlong list fails at its seventh entry instead of
                // filling memory.
                if (fields_.size() > 6) fail("\"fields\" não são os seis campos da tabela");
                return true;
            case State::RecordValue: {
                // ID and PARENTID: text that reads as a number must not reach these columns as
                // text. "0012" is stored as the integer 12, " 12" is refused, and "abc" goes on
                // below as text.
                if (field_ < 2) {
                    std::int64_t n = 0;
                    switch (json::classifyIdentifierText(s, n)) {
                        case json::IdentifierText::Integer: return value(StoredValue::ofInteger(n), "");
                        case json::IdentifierText::Refused:
                            fail("o valor do campo " + fieldName() + " do registro " + std::to_string(count_) +
                                 " é o texto " + inQuotes(s) +
                                 ", que a biblioteca guardaria como número e o Korvana leria de outro modo");
                        case json::IdentifierText::Text: break;
                    }
                }
                // Copied, not taken: both buffers are kept from record to record.
                if (state_ != State::RecordValue) return other("um texto");
                StoredValue& slot = record_[field_];
                slot.kind = StoredValue::Kind::Text;
                // The slot may still hold an earlier record's numbers, so they are reset along
                // with the kind.
                slot.integer = 0;
                slot.real = 0;
                slot.bytes.assign(s);
                seen_ |= 1u << field_;
                state_ = State::Record;
                return true;
            }
            case State::SpecialValue: {
                if (special_ == "real") {
                    // JSON numbers cannot express infinity, so the two infinities come as texts;
                    // any other text under "real" is refused.
                    if (s == "Infinity") return specialDone(StoredValue::ofReal(HUGE_VAL));
                    if (s == "-Infinity") return specialDone(StoredValue::ofReal(-HUGE_VAL));
                    return other("um texto");
                }
                // "bytes" and "blob" share the encoding and differ in the kind stored: text for
                // the first, blob for the second.
                auto bytes = json::base64Decode(s);
                if (!bytes) fail("o valor de \"" + special_ + "\" não está em base64");
                return specialDone(special_ == "blob" ? StoredValue::ofBlob(std::move(*bytes))
                                                      : StoredValue::ofText(std::move(*bytes)));
            }
            default: return other("um texto");
        }
    }
    bool binary(binary_t&) override { return other("dados binários"); }

    bool start_object(std::size_t) override {
        switch (state_) {
            case State::Start: state_ = State::Top; return true;
            case State::Records:
                // Tested before the increment, because overflowing a signed int is undefined.
                if (count_ == std::numeric_limits<int>::max()) fail("registros demais");
                ++count_;
                // Forgetting the seen fields is enough to start a record. Old values may stay in
                // record_, since end_object() demands that all six be set again before the push.
                seen_ = 0;
                state_ = State::Record;
                return true;
            // An object in place of a field's value opens the special form, {"real": ...},
            // {"bytes": ...} or {"blob": ...}.
            case State::RecordValue:
                state_ = State::Special;
                special_.clear();
                return true;
            default: return other("um objeto");
        }
    }
    bool key(string_t& k) override {
        switch (state_) {
            case State::Top: {
                // Points at the flag of the key found, so one pair of checks serves for unknown
                // and repeated keys alike.
                bool* seen = k == "format"    ? &sawFormat_
                             : k == "version" ? &sawVersion_
                             : k == "fields"  ? &sawFields_
                             : k == "records" ? &sawRecords_
                                              : nullptr;
                if (!seen) fail("chave desconhecida \"" + k + "\"");
                if (*seen) fail("a chave \"" + k + "\" aparece duas vezes");
                *seen = true;
                // Kept because the value arrives as a separate event, which has to know its key.
                topKey_ = k;
                state_ = State::TopValue;
                return true;
            }
            case State::Record: {
                field_ = -1;
                // Lengths first: a key is compared with the name of its length alone.
                static const std::string_view names[6] = {SnippetTable::kFieldNames[0], SnippetTable::kFieldNames[1],
                                                          SnippetTable::kFieldNames[2], SnippetTable::kFieldNames[3],
                                                          SnippetTable::kFieldNames[4], SnippetTable::kFieldNames[5]};
                for (int f = 0; f < 6 && field_ < 0; ++f)
                    if (std::string_view(k) == names[f]) field_ = f;
                if (field_ < 0)
                    fail("o registro " + std::to_string(count_) + " tem um campo desconhecido, \"" + k + "\"");
                // A repeated field is an error; otherwise the later value would silently replace
                // the earlier one.
                if (seen_ & (1u << field_))
                    fail("o campo " + k + " aparece duas vezes no registro " + std::to_string(count_));
                state_ = State::RecordValue;
                return true;
            }
            // One key is all a special object can have: after its value the state is SpecialDone,
            // where a second key is refused.
            case State::Special:
                if (k != "real" && k != "bytes" && k != "blob")
                    fail("o valor do campo " + fieldName() + " do registro " + std::to_string(count_) +
                         " é um objeto com a chave desconhecida \"" + k + "\"");
                special_ = k;
                state_ = State::SpecialValue;
                return true;
            default: return other("uma chave");
        }
    }
    bool end_object() override {
        switch (state_) {
            case State::Top: state_ = State::Done; return true;
            case State::Record:
                // Fields may come in any order but none may be left out; a field without a value
                // has to be written as null.
                for (int f = 0; f < 6; ++f)
                    if (!(seen_ & (1u << f)))
                        fail("falta o campo " + std::string(SnippetTable::kFieldNames[f]) + " no registro " +
                             std::to_string(count_));
                try {
                    // count_ travels with the record as its number, starting at 1.
                    out_.push(count_, record_);  // record_ gets other buffers back
                } catch (const StoreError& e) {
                    throw InterchangeError("Não foi possível gravar a nova biblioteca " + inQuotes(library_) + " (" +
                                           aboutTarget(e.what(), temporary_, library_) + "). Nada foi gravado.");
                }
                state_ = State::Records;
                return true;
            case State::SpecialDone: state_ = State::Record; return true;
            // Reached by an empty object, {}, given as a field's value: the state is still Special
            // because no key came.
            default:
                fail("o valor do campo " + fieldName() + " do registro " + std::to_string(count_) +
                     " é um objeto sem \"real\", \"bytes\" ou \"blob\"");
        }
    }
    // Just two lists exist in the format, those of "fields" and "records", so a list inside a
    // record is refused here.
    bool start_array(std::size_t) override {
        if (state_ == State::TopValue && topKey_ == "fields") {
            state_ = State::Fields;
            return true;
        }
        if (state_ == State::TopValue && topKey_ == "records") {
            state_ = State::Records;
            return true;
        }
        return other("uma lista");
    }
    bool end_array() override {
        if (state_ == State::Fields) {
            // The size is settled first, which keeps the loop's indexes inside fields_.
            bool same = fields_.size() == 6;
            for (int f = 0; same && f < 6; ++f) same = fields_[f] == SnippetTable::kFieldNames[f];
            if (!same) fail("\"fields\" não são os seis campos da tabela, na ordem");
            state_ = State::Top;
            return true;
        }
        if (state_ == State::Records) {
            state_ = State::Top;
            return true;
        }
        return other("o fim de uma lista");
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // Throws instead of returning false, so a syntax error reaches importJson() the same way
        // as an error of format.
        fail(json::syntaxError(ex.what()));
    }

    int count() const { return count_; }

private:
    // Each state says where the reader stands and so which events may come next. For {"ID":
    // {"real": 1}} inside the list, the states are Record, RecordValue, Special, SpecialValue,
    // SpecialDone, Record and Records, the last one once all six fields are there.
    enum class State {
        Start,
        Top,
        TopValue,
        Fields,
        Records,
        Record,
        RecordValue,
        Special,
        SpecialValue,
        SpecialDone,
        Done
    };

    // Being noreturn, it lets the switches above end in a call to it without a return after it.
    [[noreturn]] void fail(const std::string& reason) const { throw InterchangeError(reason); }

    std::string fieldName() const { return field_ >= 0 ? SnippetTable::kFieldNames[field_] : "?"; }

    bool integer(std::int64_t v) {
        if (state_ == State::TopValue && topKey_ == "version") {
            // Checked as soon as it is read; with "version" ahead of "records", an unknown version
            // stops the import before any record is written.
            if (v != json::kVersion)
                fail("a versão " + std::to_string(v) + " do formato não é conhecida; este Korvana lê a versão " +
                     std::to_string(json::kVersion));
            state_ = State::Top;
            return true;
        }
        // A real written without a point, {"real": 3}, arrives as an integer and is stored as 3.0.
        if (state_ == State::SpecialValue && special_ == "real") return specialDone(StoredValue::ofReal(double(v)));
        return value(StoredValue::ofInteger(v), "um inteiro");
    }
    // Stores a plain value in the current field; `shown` serves only to describe it when no field
    // is waiting for one.
    bool value(StoredValue v, const char* shown) {
        if (state_ != State::RecordValue) return other(shown);
        StoredValue& slot = record_[field_];
        // Assigned member by member, since replacing the whole slot would also give up its text
        // buffer.
        slot.kind = v.kind;
        slot.integer = v.integer;
        slot.real = v.real;
        if (v.bytes.empty())
            slot.bytes.clear();  // the buffer stays for the next record's text
        else
            slot.bytes = std::move(v.bytes);
        seen_ |= 1u << field_;
        state_ = State::Record;
        return true;
    }
    bool specialDone(StoredValue v) {
        record_[field_] = std::move(v);
        seen_ |= 1u << field_;
        // Not Record yet: the special object's closing brace must come first.
        state_ = State::SpecialDone;
        return true;
    }
    // A value where none of its kind may stand.
    bool other(const std::string& shown) {
        // Every branch throws; the bool result merely lets callers write `return other(...)`.
        switch (state_) {
            case State::TopValue: fail("o valor de \"" + topKey_ + "\" tem o tipo errado (" + shown + ")");
            case State::RecordValue:
            case State::SpecialValue:
                fail("o valor do campo " + fieldName() + " do registro " + std::to_string(count_) +
                     " tem um tipo que não é aceito (" + shown + ")");
            case State::Records: fail("cada registro deve ser um objeto, e veio " + shown);
            case State::Start: fail("o arquivo não começa com um objeto JSON");
            default: fail("estrutura inesperada (" + shown + ")");
        }
    }

    RecordPipe& out_;                  // into the new library, on a thread of its own
    std::string library_, temporary_;  // the name the user gave, the one written
    State state_ = State::Start;
    std::string topKey_, special_;
    bool sawFormat_ = false, sawVersion_ = false, sawFields_ = false, sawRecords_ = false;
    std::vector<std::string> fields_;
    // Reused for all records, so its slots can hold old values; seen_ tells which belong to the
    // current one.
    StoredRecord record_;
    // Bit f is set once field f has its value: CATEGORIA, field 2, sets 4, and a full record makes
    // 63.
    unsigned seen_ = 0;
    int field_ = -1;
    // Records begun so far, the current one included, which is the number error messages give.
    int count_ = 0;
};

}  // namespace

ImportLimits defaultImportLimits() { return {json::kMaxFileBytes, json::kMaxValueBytes}; }

// Writes into a temporary file and gives it the library's name as the last step, so a failure
// before that leaves no library behind. The file is read up to twice: a failed first pass is
// discarded whole, and the second one produces the error messages the user sees.
ImportResult importJson(const std::string& jsonFile, const std::string& library, const ImportLimits& limits) {
    const std::string prefix = "O arquivo " + inQuotes(jsonFile) + " não pôde ser importado: ";
    struct stat st;
    if (::stat(jsonFile.c_str(), &st) != 0)
        throw InterchangeError(prefix + std::strerror(errno) + ". Nada foi gravado.");
    // Checked before opening, because fopen() on a named pipe could wait for a writer
    // indefinitely.
    if (!S_ISREG(st.st_mode)) throw InterchangeError(prefix + "não é um arquivo. Nada foi gravado.");
    if (std::uint64_t(st.st_size) > limits.fileBytes)
        throw InterchangeError(prefix + "tem " + std::to_string(st.st_size) + " bytes, mais que o limite de " +
                               std::to_string(limits.fileBytes) + " bytes. Nada foi gravado.");
    // A killed run's leftovers go first, also when its library was made.
    removeDeadTemporaries(std::filesystem::path(library).parent_path().string(),
                          std::filesystem::path(library).filename().string());
    if (existsAtAll(library))
        throw InterchangeError("O arquivo " + inQuotes(library) + " já existe; nada foi gravado.");

    std::FILE* f = std::fopen(jsonFile.c_str(), "rb");
    if (!f) throw InterchangeError(prefix + std::strerror(errno) + ". Nada foi gravado.");
    const std::string temporary = temporaryBeside(library);
    ImportResult result;
    // The usual file first; on anything unusual, the whole file again with nlohmann-json.
    bool done = false;
    try {
        {
            // The order of these declarations matters. Destruction runs backwards, so the reader
            // goes before the pipe it refers to, and the pipe before the writer that its lambda
            // uses.
            RecordWriter writer(temporary);
            const TemporaryLock lock(temporary);
            // Reading the file and SQLite's inserts take about as long as
            // each other: each has a thread of its own.
            RecordPipe inserts([&](int, StoredRecord& r) { writer.append(r); });
            Reader reader(inserts, library, temporary);
            if (readExportedJson(f, limits.valueBytes, reader)) {
                // Completeness is checked first; then the pipe is finished before the writer,
                // because its lambda appends to that writer.
                reader.finishCheck();
                inserts.finish();
                writer.finish();
                result.records = reader.count();
                done = true;
            }
        }
    } catch (const std::exception&) {
        // The error is dropped on purpose: the second pass meets a fault in the file again and
        // reports it with its position.
        done = false;  // the writer took its file away
    }
    if (!done) {
        result.records = 0;
        if (std::fseek(f, 0, SEEK_SET) != 0) {
            std::fclose(f);
            throw InterchangeError(prefix + std::strerror(errno) + ". Nada foi gravado.");
        }
        // A read error in the first pass leaves the stream's error flag set, and a successful
        // fseek() does not promise to clear it.
        std::clearerr(f);
    }
    // Declared outside the try's inner block so that it outlives the stream reading from it; after
    // a successful first pass it reads nothing.
    BoundedInput buffer(f, limits.valueBytes);
    try {
        if (!done) {
            RecordWriter writer(temporary);
            const TemporaryLock lock(temporary);
            std::istream in(&buffer);
            RecordPipe inserts([&](int, StoredRecord& r) { writer.append(r); });
            Reader reader(inserts, library, temporary);
            try {
                // The result can be ignored, as Reader throws on each error and does not return
                // false.
                Json::sax_parse(in, &reader);
                reader.finishCheck();
            } catch (const InterchangeError& e) {
                // Adds the file's name and the place reached. The position is what the parser has
                // taken from the buffer, or the byte where the limit was passed.
                throw InterchangeError(prefix + e.what() + " (perto do byte " + std::to_string(buffer.position()) +
                                       "). Nada foi gravado.");
            }
            inserts.finish();
            writer.finish();
            result.records = reader.count();
        }
        std::fclose(f);
        // Tells the handlers below that the file is already closed, so they do not close it twice.
        f = nullptr;
        // Runs once the writer is gone and before publishing, so an error while reading the tree
        // still leaves the library's name unused.
        result.tree = LibraryTree(temporary).report();
        publishFile(temporary, library);
    } catch (const StoreError& e) {
        if (f) std::fclose(f);
        std::error_code ec;
        // The error_code form does not throw on a file system error, so a failed removal cannot
        // replace the error being reported.
        std::filesystem::remove(temporary, ec);
        throw InterchangeError("Não foi possível gravar a nova biblioteca " + inQuotes(library) + " (" +
                               aboutTarget(e.what(), temporary, library) + "). Nada foi gravado.");
    } catch (...) {
        if (f) std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        // Rethrows the same exception object, so an InterchangeError keeps its type and message.
        throw;
    }
    return result;
}

}  // namespace korvana::interchange
