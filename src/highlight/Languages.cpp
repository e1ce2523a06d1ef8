/*
 * Works out which language a snippet is written in. LanguageTable::parse fills a list of languages
 * and four maps from keys to indexes in that list. detect then tries the first lines of the code,
 * the snippet's name and its categories, in that order, and the first hit wins. File names,
 * extensions and language names go through foldName both when stored and when looked up, so case
 * and accents do not count; interpreters are compared as written. The pointers returned lead into
 * the table and are good only while it lives.
 */
#include "highlight/Languages.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/Text.h"

namespace korvana::highlight {

namespace {

// A mode line sits in the first lines; a shebang in the first alone.
constexpr std::size_t kFirstLines = 5;
// Bounds the search when lines are very long; a mode line beyond these bytes is not seen.
constexpr std::size_t kFirstBytes = 4096;

// Drops the carriage return too, so lines that end in CR LF and were split at the line feed come
// out whole.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives three and an empty text
// gives one. The pieces are views into the caller's text.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The interpreter a shebang line names: the program, or what env runs.
std::string_view shebangInterpreter(std::string_view line) {
    // The caller has checked for "#!", so there are two characters to skip. Trimming before each
    // word means that no word is empty, which the front() below relies on.
    std::string_view rest = trim(line.substr(2));
    std::vector<std::string_view> words;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSpace(rest[end])) ++end;
        words.push_back(rest.substr(0, end));
        rest = trim(rest.substr(end));
    }
    if (words.empty()) return {};
    // "#!/usr/bin/env -S A=1 python3 -u" has the words env's path, -S, A=1, python3 and -u: the
    // loop stops at index 3 and the result is "python3". Without env the first word is the
    // program.
    std::size_t i = 0;
    if (baseName(words[0]) == "env") {
        // env's options and VAR=value assignments come before the program.
        for (i = 1; i < words.size(); ++i)
            if (words[i].front() != '-' && words[i].find('=') == std::string_view::npos) break;
        if (i == words.size()) return {};
    }
    return baseName(words[i]);
}

// "-*- mode: sql -*-" or "-*- sql -*-": the mode named, else empty.
std::string emacsMode(std::string_view line) {
    const std::size_t open = line.find("-*-");
    if (open == std::string_view::npos) return {};
    const std::size_t close = line.find("-*-", open + 3);
    if (close == std::string_view::npos) return {};
    // A string of its own, as the views taken below point into it; what is returned is copied out.
    const std::string inner = lowerAscii(line.substr(open + 3, close - open - 3));
    // Without "mode:" the whole text is the mode, unless a colon shows that it sets other
    // variables: "sql" is a mode, "tab-width: 4" is not.
    const std::size_t mode = inner.find("mode:");
    if (mode == std::string::npos)
        return inner.find(':') == std::string::npos ? std::string(trim(inner)) : std::string();
    std::string_view value = std::string_view(inner).substr(mode + 5);
    // "mode: sql; tab-width: 4" leaves "sql".
    value = value.substr(0, value.find(';'));
    return std::string(trim(value));
}

// "vim: ft=sh", "vim: set filetype=sh :", "vi:", "ex:": the file type, else empty.
std::string vimFileType(std::string_view line) {
    const std::string lower = lowerAscii(line);
    for (const char* tag : {"vim:", "vi:", "ex:"}) {
        for (std::size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, at + 1)) {
            // A tag counts only at the start of the line or after a blank; otherwise the "ex:" in
            // "regex:" would match.
            if (at > 0 && !isSpace(lower[at - 1])) continue;
            std::string_view rest = std::string_view(lower).substr(at + std::char_traits<char>::length(tag));
            for (const char* key : {"filetype=", "ft=", "syntax=", "syn="}) {
                for (std::size_t k = rest.find(key); k != std::string_view::npos; k = rest.find(key, k + 1)) {
                    // The same guard for the keys: "shift=" ends in "ft=". A colon may also come
                    // before a key, as in "vim: ts=4:ft=sh".
                    if (k > 0 && !isSpace(rest[k - 1]) && rest[k - 1] != ':') continue;
                    std::string_view v = rest.substr(k + std::char_traits<char>::length(key));
                    std::size_t end = 0;
                    while (end < v.size() && !isSpace(v[end]) && v[end] != ':') ++end;
                    // An empty value is passed over and the search goes on. The keys are tried in
                    // the order listed, so a filetype wins over a syntax that stands before it in
                    // the line.
                    if (end) return std::string(v.substr(0, end));
                }
            }
        }
    }
    return {};
}

}  // namespace

// Makes the key under which names are compared: "Programação" becomes "programacao". Bytes that
// are not UTF-8 are read as code page 1252 first.
std::string foldName(std::string_view name) {
    const std::string utf8 = isUtf8(name) ? std::string(name) : cp1252ToUtf8(name);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    s.foldCase();
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    // Decomposing splits an accented letter into the letter and its mark, which the loop below can
    // then drop. If it fails, the text keeps its accents but is still case-folded.
    if (U_SUCCESS(err)) {
        icu::UnicodeString d = nfd->normalize(s, err);
        if (U_SUCCESS(err)) s = d;
    }
    icu::UnicodeString kept;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        // Steps by whole code points, so a surrogate pair is not split.
        i = s.moveIndex32(i, 1);
    }
    std::string out;
    kept.toUTF8String(out);
    return std::string(trim(out));
}

LanguageTable LanguageTable::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Não foi possível ler a tabela de linguagens " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

LanguageTable LanguageTable::parse(std::string_view text, const std::string& where) {
    LanguageTable t;
    int lineNo = 0;
    for (std::string_view line : split(text, '\n')) {
        ++lineNo;
        // This takes tabs as well, so a row whose last column is blank comes out short and is
        // refused; "-" is how a column says that it has no entries.
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        const auto cols = split(line, '\t');
        if (cols.size() != 7 || trim(cols[0]).empty() || trim(cols[1]).empty() || trim(cols[2]).empty())
            throw std::runtime_error("Linha " + std::to_string(lineNo) + " da tabela de linguagens " + where +
                                     " não tem as sete colunas");
        // The maps hold indexes, not pointers, because the vector moves its elements as it grows.
        const std::size_t index = t.languages_.size();
        t.languages_.push_back({std::string(trim(cols[0])), std::string(trim(cols[1])), std::string(trim(cols[2]))});
        auto add = [&](std::unordered_map<std::string, std::size_t>& map, std::string_view list, bool fold) {
            if (trim(list) == "-") return;
            for (std::string_view v : split(list, ',')) {
                v = trim(v);
                // emplace keeps what is there already, so when two rows claim one key the earlier
                // row has it.
                if (!v.empty()) map.emplace(fold ? foldName(v) : std::string(v), index);
            }
        };
        add(t.extensions_, cols[3], true);
        add(t.files_, cols[4], true);
        add(t.interpreters_, cols[5], false);
        add(t.names_, cols[6], true);
        // A language is found by its own name and id without listing them in the last column; they
        // too give way to an earlier claim.
        t.names_.emplace(foldName(t.languages_[index].name), index);
        t.names_.emplace(foldName(t.languages_[index].id), index);
    }
    return t;
}

const Language* LanguageTable::lookUp(const std::unordered_map<std::string, std::size_t>& map,
                                      const std::string& key) const {
    // An empty key is the helpers' way of saying that nothing was found.
    if (key.empty()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &languages_[it->second];
}

const Language* LanguageTable::byId(std::string_view id) const {
    for (const Language& l : languages_)
        if (l.id == id) return &l;
    return nullptr;
}

const Language* LanguageTable::fromFirstLines(std::string_view code) const {
    code = code.substr(0, kFirstBytes);
    std::size_t lines = 0;
    while (lines++ < kFirstLines && !code.empty()) {
        const std::size_t end = code.find('\n');
        const std::string_view line = code.substr(0, end);
        // The counter has already been raised in the loop's condition, so 1 is the first line.
        if (lines == 1 && line.starts_with("#!")) {
            const std::string_view program = shebangInterpreter(line);
            // The full name goes first, so a table entry with a version in it wins over the bare
            // name tried next.
            if (const Language* l = lookUp(interpreters_, std::string(program))) return l;
            // python3.11, python3: the program's name without its version.
            std::string_view bare = program;
            // "python3.11" loses its digits and dots from the end and leaves "python".
            while (!bare.empty() && ((bare.back() >= '0' && bare.back() <= '9') || bare.back() == '.'))
                bare.remove_suffix(1);
            if (const Language* l = lookUp(interpreters_, std::string(bare))) return l;
        }
        if (const Language* l = lookUp(names_, foldName(emacsMode(line)))) return l;
        if (const Language* l = lookUp(names_, foldName(vimFileType(line)))) return l;
        if (end == std::string_view::npos) break;
        code.remove_prefix(end + 1);
    }
    return nullptr;
}

const Language* LanguageTable::fromFileName(std::string_view name) const {
    const std::string folded = foldName(name);
    if (const Language* l = lookUp(files_, folded)) return l;
    const std::size_t dot = folded.rfind('.');
    // A leading dot does not start an extension: ".bashrc" can match only as a whole file name.
    // Otherwise the last dot counts, so "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return nullptr;
    const std::string ext = folded.substr(dot + 1);
    // Snippet names are often plain phrases: "Notas v1.2 final" would give "2 final", which is no
    // extension.
    if (ext.find(' ') != std::string::npos) return nullptr;
    return lookUp(extensions_, ext);
}

const Language* LanguageTable::fromCategory(std::string_view category) const {
    return lookUp(names_, foldName(category));
}

const Language* LanguageTable::detect(std::string_view code, std::string_view name,
                                      const std::vector<std::string>& categories) const {
    if (const Language* l = fromFirstLines(code)) return l;
    if (const Language* l = fromFileName(name)) return l;
    for (const std::string& c : categories)
        if (const Language* l = fromCategory(c)) return l;
    return nullptr;
}

}  // namespace korvana::highlight
