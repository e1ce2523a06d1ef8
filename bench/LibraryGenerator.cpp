/*
 * Builds a library table file of a requested size whose rows depend only on the options, so
 * benchmark runs can be compared. generateLibrary first decides what kind each record will be,
 * then walks the records in order, drawing names, code and notes from TextMaker and writing each
 * row through Sqlite. One Rng feeds the layout, the category tree and the texts, so adding,
 * dropping or reordering a single draw changes the rows that follow it. Rows go into a ".part"
 * file within one transaction, and that file is linked to its final name only after the commit.
 */
#include "LibraryGenerator.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "store/SnippetTable.h"

namespace korvana::bench {

namespace {

// xoshiro256** seeded through splitmix64: the same stream on every machine,
// unlike the standard distributions, whose results the library may choose.
class Rng {
public:
    // The four state words come from four distinct counter values through a mixing step that maps
    // different inputs to different outputs. At most one word can therefore be zero, even for seed
    // 0, and the all-zero state, from which next() could not escape, is ruled out.
    explicit Rng(std::uint64_t seed) {
        for (auto& word : s_) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }
    std::uint64_t next() {
        // The result is taken from the state before it is stepped, and t keeps the old s_[1],
        // which is overwritten three lines further down. The order of the updates below is part of
        // the algorithm: swapping two of them gives another stream.
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Uniform in [0, n), n > 0.
    std::uint64_t below(std::uint64_t n) { return std::uint64_t((__uint128_t(next()) * n) >> 64); }
    // Both ends are included: between(2, 9) draws below(8), 0 to 7, and adds 2. lo must not exceed
    // hi. Like permille and pick, it consumes exactly one next(), because below scales a single
    // draw instead of retrying.
    int between(int lo, int hi) { return lo + int(below(std::uint64_t(hi - lo + 1))); }
    // p is in thousandths: permille(600) holds for the draws 0 to 599 out of 0 to 999.
    bool permille(int p) { return below(1000) < std::uint64_t(p); }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& a) {
        // The index is always in range for a non-empty table. The reference points into the table
        // passed in, so it stays valid as long as that table does.
        return a[below(N)];
    }

private:
    // k must lie between 1 and 63, since k = 0 would shift right by the full 64 bits, which is
    // undefined. The callers use 7 and 45.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> s_{};
};

// Word tables, laid out by hand.
// clang-format off
using Words = std::string_view;

// The sizes here and below are written out, and pick draws over the full size: a size larger than
// the list would leave blank entries that can be drawn. Editing a table also changes the libraries
// generated from existing seeds, so files made earlier no longer match new ones.
constexpr std::array<Words, 34> kTopics = {
    "Delphi", "C++", "Python", "SQL", "JavaScript", "Shell", "Go", "Java", "C#", "PHP",
    "Strings", "Arquivos", "Rede", "Banco de dados", "Interface", "Datas e horas", "Criptografia",
    "Threads", "Registro do Windows", "Impressão", "Gráficos", "XML", "JSON", "Expressões regulares",
    "Algoritmos", "Ordenação", "Utilitários", "Testes", "Componentes", "API do Windows", "Relatórios",
    "Matemática", "Segurança", "Compactação"};
constexpr std::array<Words, 10> kTopicSuffixes = {"", "", "", "", " avançado", " - exemplos", " (antigo)",
                                                  " 2", " úteis", " diversos"};

constexpr std::array<Words, 20> kVerbsPt = {"Ler", "Gravar", "Converter", "Validar", "Formatar", "Ordenar",
                                            "Buscar", "Copiar", "Apagar", "Listar", "Abrir", "Fechar",
                                            "Calcular", "Enviar", "Receber", "Comparar", "Extrair", "Criar",
                                            "Mostrar", "Esconder"};
constexpr std::array<Words, 30> kObjectsPt = {
    "arquivo texto", "string", "data", "hora", "registro", "tabela", "lista", "imagem", "janela",
    "componente", "diretório", "conexão", "consulta SQL", "número", "CPF", "CNPJ", "e-mail", "senha",
    "XML", "JSON", "planilha", "relatório", "porta serial", "socket", "thread", "processo",
    "chave do registro", "ícone", "cor", "fonte"};
constexpr std::array<Words, 12> kQualifiersPt = {"", "", " linha a linha", " em maiúsculas",
                                                 " com tratamento de erro", " sem travar a interface",
                                                 " usando a API do Windows", " (versão rápida)",
                                                 " recursivamente", " para UTF-8", " em lote",
                                                 " com parâmetros"};
constexpr std::array<Words, 20> kVerbsEn = {"Read", "Write", "Convert", "Parse", "Format", "Sort", "Find",
                                            "Copy", "Delete", "List", "Open", "Close", "Compute", "Send",
                                            "Receive", "Compare", "Extract", "Create", "Show", "Hide"};
constexpr std::array<Words, 27> kObjectsEn = {
    "text file", "string", "date", "timestamp", "record", "table", "list", "image", "window",
    "directory", "connection", "SQL query", "number", "email address", "password", "XML node",
    "JSON object", "spreadsheet", "report", "serial port", "socket", "thread", "process",
    "registry key", "icon", "colour", "font"};
constexpr std::array<Words, 11> kQualifiersEn = {"", "", " line by line", " to upper case",
                                                 " with error handling", " asynchronously",
                                                 " with the Win32 API", " (fast version)", " recursively",
                                                 " as UTF-8", " in bulk"};

// Each entry must begin with an ASCII capital, because identifier() lowers the first letter by
// plain character arithmetic.
constexpr std::array<Words, 38> kIdentParts = {
    "Arquivo", "Linha", "Texto", "Buffer", "Conta", "Total", "Indice", "Lista", "Item", "Valor",
    "Nome", "Cliente", "Pedido", "Data", "Hora", "Tamanho", "Posicao", "Resultado", "Erro", "Stream",
    "Query", "Conexao", "Campo", "Registro", "Janela", "Botao", "Form", "Count", "Index", "Result",
    "Value", "Path", "Size", "Offset", "Handle", "Node", "Key", "Name"};

// Code lines per language. $I and $J are identifiers, $N a number, $S words
// for a string literal or a comment. Leading tabs give the indentation depth.
constexpr std::array<Words, 16> kPascal = {
    "procedure T$I.$JClick(Sender: TObject);", "var", "\t$I: Integer;", "\t$J: string;", "begin",
    "\tfor $I := 0 to $J.Count - 1 do", "\tif $I > $N then", "\t\t$J := IntToStr($I + $N);",
    "\t\tShowMessage('$S');", "\ttry", "\t\t$I.LoadFromFile(ExtractFilePath(ParamStr(0)) + '$S.txt');",
    "\tfinally", "\t\t$I.Free;", "\tend;", "end;", "{ $S }"};
constexpr std::array<Words, 16> kC = {
    "static int $I(const char *$J, size_t n)", "{", "\tint $I = $N;", "\tchar $J[$N];",
    "\tfor (size_t i = 0; i < n; ++i) {", "\t\tif ($J[i] == '\\0') break;", "\t\t$I += $J[i] * $N;",
    "\t}", "\tif ($I < 0) return -1; /* $S */", "\tmemcpy($J, $I, sizeof $J);",
    "\tstd::vector<std::string> $I;", "\t$I.push_back(\"$S\");", "\treturn $I;", "}",
    "// $S", "#include <string.h>"};
constexpr std::array<Words, 12> kSql = {
    "SELECT $I, $J, COUNT(*) AS Total", "FROM $I", "WHERE $J > $N", "\tAND $I LIKE '%$S%'",
    "GROUP BY $I, $J", "ORDER BY $J DESC;", "UPDATE $I SET $J = $N WHERE $I IS NULL;",
    "INSERT INTO $I ($J) VALUES ('$S');", "CREATE INDEX IX_$I ON $J ($I);", "-- $S",
    "LEFT JOIN $J ON $J.$I = $I.$I", "DELETE FROM $I WHERE $J < $N;"};
constexpr std::array<Words, 13> kPython = {
    "def $I($J, limit=$N):", "\t\"\"\"$S.\"\"\"", "\tresult = []", "\tfor $I in $J:",
    "\t\tif $I.startswith('$S'):", "\t\t\tresult.append($I.upper())", "\twith open($J, 'r') as f:",
    "\t\treturn [line.rstrip() for line in f]", "\traise ValueError('$S')", "\treturn result",
    "import os, sys", "# $S", "\t$I = {k: v for k, v in $J.items() if v > $N}"};
constexpr std::array<Words, 12> kJs = {
    "function $I($J) {", "\tconst $I = document.getElementById('$J');", "\tif (!$I) return null;",
    "\t$J.forEach(($I) => {", "\t\tconsole.log('$S', $I);", "\t});",
    "\treturn fetch('/api/$I?limit=$N').then((r) => r.json());", "}", "// $S",
    "\tlet $I = $J.map(x => x * $N);", "export default $I;", "\tawait new Promise(r => setTimeout(r, $N));"};
// "$$I" stands for a shell variable, a dollar sign followed by an identifier. Pairs such as "$@"
// and "$(" are no placeholders, and expand copies them unchanged.
constexpr std::array<Words, 10> kShell = {
    "#!/bin/sh", "for $I in \"$@\"; do", "\tif [ -f \"$$I\" ]; then", "\t\techo \"$S: $$I\"",
    "\tfi", "done", "$I=$(find . -name '*.$J' | wc -l)", "# $S", "tar czf $I.tar.gz \"$J\"",
    "[ $N -gt 0 ] || exit 1"};

// These land inside single-quoted and double-quoted literals as well as comments, so the entries
// contain no quote characters. As with the other tables, nothing added here may produce
// kAbsentTerm, or the search benchmarks stop with an error.
constexpr std::array<Words, 30> kPhrases = {
    "abre o arquivo e le linha a linha", "converte para maiusculas", "Conexão com o banco",
    "trata o erro de leitura", "Função de apoio", "nao funciona com caminhos longos",
    "testado no Windows XP", "cuidado com o fuso horário", "versão antiga, manter por enquanto",
    "Read the whole buffer", "fallback when the API fails", "copiado da lista de discussão",
    "Ordem crescente", "ver o snippet de datas", "retorna o total de itens", "sem memoria",
    "Valor padrao", "campo obrigatório", "arquivo nao encontrado", "timeout in ms", "ajustar o tamanho",
    "Atenção: usa a unit ShellAPI", "limpa a lista antes", "Unicode", "retry three times",
    "Configuração do relatório", "exemplo de uso", "Número de série", "parse ISO 8601", "TODO revisar"};

constexpr std::array<Words, 16> kNoteSentences = {
    "Testado no Delphi 7 e no Windows XP.", "Cuidado: não funciona com arquivos maiores que 2 GB.",
    "Fonte: lista de discussão, adaptado.", "Requer a unit ShellAPI no uses.",
    "Works on Linux and Windows.", "TODO: tratar o caso de lista vazia.",
    "Ver também o snippet de conversão de datas.", "Complexidade O(n log n).",
    "Usado no sistema de estoque do cliente.", "Versão mais lenta, mas mais fácil de ler.",
    "Needs administrator rights on Vista and later.", "Parâmetros: caminho completo do arquivo.",
    "Retorna -1 quando não encontra.", "Não esquecer de liberar a memória.",
    "Adapted from a newsgroup post, 2003.", "Funciona também com Lazarus."};

// Length classes of a snippet's code, in bytes, with their weights in
// thousandths: many short pieces, a long tail of whole units.
struct LengthClass {
    // lo and hi are both possible lengths.
    int lo, hi, weight;
};
// The weights add up to 1000, the range drawLength draws from. If they are changed, the sum must
// stay 1000 to keep the stated shares.
constexpr std::array<LengthClass, 8> kCodeLengths = {{{40, 150, 183},
                                                      {150, 300, 250},
                                                      {300, 500, 220},
                                                      {500, 800, 173},
                                                      {800, 1500, 110},
                                                      {1500, 3000, 50},
                                                      {3000, 8000, 12},
                                                      {8000, 30000, 2}}};
// clang-format on

class TextMaker {
public:
    // Holds the generator by reference, so the Rng must outlive this object, and draws made here
    // advance the same stream the caller uses.
    explicit TextMaker(Rng& rng) : rng_(rng) {}

    // Names are not checked for duplicates, so two categories may carry the same one; the ids tell
    // them apart.
    std::string categoryName() {
        std::string s(rng_.pick(kTopics));
        s += rng_.pick(kTopicSuffixes);
        return s;
    }

    // Six names in ten are Portuguese, the others English, built as verb, object and qualifier:
    // "Ler", "arquivo texto" and " linha a linha" give "Ler arquivo texto linha a linha". Eight in
    // a hundred also get a number from 2 to 9.
    std::string snippetName() {
        std::string s;
        if (rng_.permille(600)) {
            s += rng_.pick(kVerbsPt);
            s += ' ';
            s += rng_.pick(kObjectsPt);
            s += rng_.pick(kQualifiersPt);
        } else {
            s += rng_.pick(kVerbsEn);
            s += ' ';
            s += rng_.pick(kObjectsEn);
            s += rng_.pick(kQualifiersEn);
        }
        if (rng_.permille(80)) s += ' ' + std::to_string(rng_.between(2, 9));
        return s;
    }

    // Code of about the drawn length, whole lines, CR LF between lines.
    void code(std::string& out) {
        // The length is a lower bound: lines are added until it is reached, and the last one may
        // run past it. Since the smallest class starts at 40, at least one line is written. Lines
        // are picked independently from one language, so the text looks like code but does not
        // form a program.
        int target = drawLength();
        out.clear();
        const int language = int(rng_.below(6));
        while (int(out.size()) < target) {
            if (!out.empty()) out += "\r\n";
            Words line = lineOf(language);
            std::size_t i = 0;
            // Each leading tab of a template becomes two spaces; the rest of the line goes to
            // expand without its tabs.
            while (i < line.size() && line[i] == '\t') {
                out += "  ";
                ++i;
            }
            expand(line.substr(i), out);
        }
    }

    // Notes: none, empty, or a few sentences.
    bool notes(std::string& out) {
        out.clear();
        // One draw splits the cases: 0 to 39 no value, 40 to 49 an empty text, 50 to 99 one to
        // four sentences, which may repeat. The caller must look at the returned flag, since out
        // is empty in both of the first two cases.
        int r = int(rng_.below(100));
        if (r < 40) return false;  // never saved: no value
        if (r < 50) return true;   // saved empty
        int sentences = rng_.between(1, 4);
        for (int k = 0; k < sentences; ++k) {
            if (k) out += "\r\n";
            out += rng_.pick(kNoteSentences);
        }
        return true;
    }

private:
    // Walks the classes, subtracting each weight passed. A draw of 500 becomes 317 after the first
    // class and 67 after the second, which is below 220, so the length lies between 300 and 500.
    int drawLength() {
        int w = int(rng_.below(1000));
        for (const LengthClass& c : kCodeLengths) {
            if (w < c.weight) return rng_.between(c.lo, c.hi);
            w -= c.weight;
        }
        return kCodeLengths.back().lo;
    }

    // Takes 0 to 5, matching below(6) in code(); a new language needs a case here and a larger
    // bound there.
    Words lineOf(int language) {
        switch (language) {
            case 0: return rng_.pick(kPascal);
            case 1: return rng_.pick(kC);
            case 2: return rng_.pick(kSql);
            case 3: return rng_.pick(kPython);
            case 4: return rng_.pick(kJs);
            default: return rng_.pick(kShell);
        }
    }

    // Appends one or two parts: "Linha" and "Total" give "LinhaTotal", or "linhaTotal" in the
    // three cases out of ten where the first letter is lowered.
    void identifier(std::string& out) {
        Words a = rng_.pick(kIdentParts);
        if (rng_.permille(300)) {
            out += char(a[0] - 'A' + 'a');
            out += a.substr(1);
        } else {
            out += a;
        }
        if (rng_.permille(600)) out += rng_.pick(kIdentParts);
    }

    void expand(Words line, std::string& out) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A dollar sign at the very end has no letter after it and is copied as it is, which
            // also keeps the lookahead below inside the line.
            if (line[i] != '$' || i + 1 == line.size()) {
                out += line[i];
                continue;
            }
            switch (line[++i]) {
                case 'I':
                case 'J': identifier(out); break;
                case 'N': out += std::to_string(rng_.between(0, 4096)); break;
                case 'S': out += rng_.pick(kPhrases); break;
                case '$':
                    out += '$';
                    // Steps back so that the loop's own increment lands on the second dollar sign.
                    // For "$$I", i goes 0, 1, back to 0, then 1 again, where "$I" is read as a
                    // placeholder.
                    --i;
                    break;  // "$$I": a literal $ before an identifier
                default:
                    out += '$';
                    out += line[i];
                    break;
            }
        }
    }

    Rng& rng_;
};

// What each record position will hold, kept as one char per record. The two "Big" kinds are the
// big category itself and the snippets placed in it; snippets of the other kind get their category
// by weighted draw.
enum Kind : char { kCategoryRecord, kBigSnippet, kSnippetRecord, kBigCategory };

// Selection sampling: marks exactly `count` of the positions for which
// `eligible` holds, each set of that size equally likely.
template <class Eligible>
void choose(Rng& rng, std::vector<char>& kinds, int count, char mark, Eligible eligible) {
    // The eligible positions must be counted beforehand, as each decision depends on how many
    // remain. Both passes see the same answers even when eligible reads kinds, because a position
    // is marked only after its own test.
    long long left = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (eligible(i)) ++left;
    for (std::size_t i = 0; i < kinds.size() && count > 0; ++i) {
        if (!eligible(i)) continue;
        // Takes a position with probability count / left. With 2 to choose among 3, the first is
        // taken in 2 cases of 3; once left equals count, the rest are certain. If count exceeds
        // the eligible positions, all of them are marked and the remainder is dropped.
        if (rng.below(std::uint64_t(left)) < std::uint64_t(count)) {
            kinds[i] = mark;
            --count;
        }
        --left;
    }
}

// Owns one connection and one insert statement. prepareInsert must run before insert, and the
// snippets table must exist by then.
class Sqlite {
public:
    explicit Sqlite(const std::string& path) {
        // Opened without the create flag, so a missing file is an error; the caller creates the
        // table file first.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail();
    }
    // The statement goes before its connection. Closing with the transaction still open, as
    // happens when an exception passes through, rolls it back.
    ~Sqlite() {
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    void prepareInsert() {
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO snippets (ID, PARENTID, CATEGORIA, DESCRICAO, CODIGO, NOTAS) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                               -1, &insert_, nullptr) != SQLITE_OK)
            fail();
    }
    // Text pointers must stay valid until the call returns.
    void insert(int id, int parentId, const std::string* categoria, const std::string& descricao,
                const std::string* codigo, const std::string* notas) {
        sqlite3_bind_int64(insert_, 1, id);
        sqlite3_bind_int64(insert_, 2, parentId);
        // A null pointer stores NULL, while an empty string stores a zero-length text: the
        // difference between a field never saved and one saved empty.
        auto text = [&](int i, const std::string* s) {
            if (s)
                sqlite3_bind_text64(insert_, i, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                sqlite3_bind_null(insert_, i);
        };
        text(3, categoria);
        text(4, &descricao);
        text(5, codigo);
        text(6, notas);
        // The result is kept while the statement is reset and its bindings cleared, so it is ready
        // for the next row and no longer refers to the caller's strings, even when the step
        // failed.
        int rc = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
        if (rc != SQLITE_DONE) fail();
    }

private:
    // The handle is null when SQLite could not allocate it, and then there is no message to ask
    // for. The exception copies the text, so it survives the closing of the connection.
    [[noreturn]] void fail() { throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : "out of memory"); }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// A category that later records may refer to; depth is 1 at the top level.
struct Category {
    int id;
    int depth;
};

}  // namespace

// Gives 500 for 1000 records and 5000 from 10000 records on.
int defaultBigCategorySnippets(int records) { return std::min(5000, records / 2); }

// Throws on a record count below one, an existing path or a failed write. Whichever way it ends,
// it tries to remove the ".part" file.
LibraryInfo generateLibrary(const std::string& path, const LibraryOptions& options) {
    const int n = options.records;
    if (n < 1) throw std::invalid_argument("the library needs at least one record");
    namespace fs = std::filesystem;
    std::error_code ec;
    // Looks at the link itself, so a dangling symbolic link also counts as existing. Checking here
    // avoids generating a large file in vain; the link() call at the end is what decides.
    if (fs::exists(fs::symlink_status(path, ec))) throw std::runtime_error("File '" + path + "' already exists");

    // About 2 % categories, at least one.
    const int categories = std::max(1, int((std::int64_t(n) * 2 + 50) / 100));
    // The first record is an ordinary category, so a big one needs a second. That happens from 75
    // records on: (75 * 2 + 50) / 100 is 2, while 74 gives 1.
    const bool hasBig = categories >= 2;
    int big =
        hasBig ? (options.bigCategorySnippets < 0 ? defaultBigCategorySnippets(n) : options.bigCategorySnippets) : 0;
    // A request can be no larger than the number of snippets. Fewer may still be placed, since
    // only positions after the big category qualify; info.bigCategorySnippets counts the actual
    // ones.
    big = std::clamp(big, 0, n - categories);

    Rng rng(options.seed);
    TextMaker text(rng);

    // Which record is what. The first record is a category; the big category
    // stands near the start, and its snippets are spread over the rest of the
    // file, as if filed there over the years.
    std::vector<char> kinds(std::size_t(n), kSnippetRecord);
    kinds[0] = kCategoryRecord;
    const std::size_t bigAt = hasBig ? std::max<std::size_t>(1, std::size_t(n) / 20) : 0;
    if (hasBig) kinds[bigAt] = kBigCategory;
    // Runs before the big snippets are chosen, because that choice accepts only positions still
    // marked as snippets. With 1000 records there are 20 categories: the first, the big one at
    // index 50, and 18 placed here.
    choose(rng, kinds, categories - 1 - (hasBig ? 1 : 0), kCategoryRecord,
           [&](std::size_t i) { return i != 0 && i != bigAt; });
    choose(rng, kinds, big, kBigSnippet,
           [&](std::size_t i) { return hasBig && i > bigAt && kinds[i] == kSnippetRecord; });

    const std::string part = path + ".part";
    fs::remove(part, ec);
    // A journal left by an interrupted run must go too, or SQLite could take it for the new file's
    // own and roll its old pages back into it.
    fs::remove(part + "-journal", ec);
    SnippetTable::createEmpty(part);

    LibraryInfo info;
    try {
        Sqlite db(part);
        db.exec("PRAGMA synchronous = OFF");  // a half-written file is never renamed into place
        db.exec("BEGIN IMMEDIATE");
        db.prepareInsert();

        std::vector<Category> open;            // categories that may take subcategories
        std::vector<Category> all;             // every category but the big one, by creation
        std::vector<std::int64_t> cumulative;  // running sum of their weights
        // Ids start at 1, leaving 0 to mean no parent.
        int nextId = 1;
        int chain = 0;  // the first categories nest six deep, so every size has the full depth
        const std::string empty;
        const std::string dash = "-";
        std::string code, notes;

        for (int i = 0; i < n; ++i) {
            const char kind = kinds[std::size_t(i)];
            if (kind == kCategoryRecord || kind == kBigCategory) {
                const int id = nextId++;
                int parentId = 0, depth = 1;
                std::string name;
                if (kind == kBigCategory) {
                    name = kBigCategoryName;
                    info.bigCategoryId = id;
                    // Records are counted from 1, and rows are inserted in this same order.
                    info.bigCategoryRecord = i + 1;
                } else {
                    do name = text.categoryName();
                    while (name == kBigCategoryName);
                    // The first ordinary category finds the list empty and stays at the top; the
                    // next five each go under the one before, reaching depths 2 to 6. After that,
                    // three in four go under a random open category and the rest stay at the top.
                    if (!all.empty() && chain < 5) {
                        parentId = all.back().id;
                        depth = all.back().depth + 1;
                        ++chain;
                    } else if (!open.empty() && !rng.permille(250)) {
                        const Category& p = open[rng.below(open.size())];
                        parentId = p.id;
                        depth = p.depth + 1;
                    }
                }
                db.insert(id, parentId, &name, dash, nullptr, nullptr);
                ++info.categories;
                info.maxDepth = std::max(info.maxDepth, depth);
                // The big category enters neither list, so it gets no subcategories and takes no
                // part in the weighted draw for ordinary snippets.
                if (kind == kBigCategory) continue;
                all.push_back({id, depth});
                // Leaving out depth 6 here is what caps the tree at six levels.
                if (depth < 6) open.push_back({id, depth});
                // Heavy-tailed weights: a few categories collect most snippets.
                static constexpr std::array<int, 5> kWeights = {1, 3, 10, 40, 150};
                // Chances in thousandths for the weights above, adding up to 1000. A draw of 800
                // drops to 300 and then 50, which is below 150, so the weight is 10.
                static constexpr std::array<int, 5> kShares = {500, 250, 150, 80, 20};
                int w = int(rng.below(1000)), weight = 1;
                for (std::size_t k = 0; k < kWeights.size(); ++k) {
                    if (w < kShares[k]) {
                        weight = kWeights[k];
                        break;
                    }
                    w -= kShares[k];
                }
                cumulative.push_back((cumulative.empty() ? 0 : cumulative.back()) + weight);
                continue;
            }

            int id;
            if (kind == kBigSnippet) {
                id = info.bigCategoryId;
                ++info.bigCategorySnippets;
            } else if (all.empty()) {
                id = info.bigCategoryId;  // only the big category exists so far
            } else {
                // Finds the first running sum above the draw, so a category's chance is
                // proportional to its weight. With weights 1, 10 and 3 the sums are 1, 11 and 14:
                // draw 0 picks the first, 1 to 10 the second, 11 to 13 the third. The entries must
                // stay in step with those of the category list.
                auto at = std::upper_bound(cumulative.begin(), cumulative.end(),
                                           std::int64_t(rng.below(std::uint64_t(cumulative.back()))));
                id = all[std::size_t(at - cumulative.begin())].id;
            }
            const std::string name = text.snippetName();
            const bool hasCode = !rng.permille(20);  // a few were never saved
            if (hasCode) text.code(code);
            const bool hasNotes = text.notes(notes);
            // A snippet carries its category's id in ID, with parent 0 and an empty CATEGORIA. The
            // flags decide what is stored, because code still holds an earlier snippet's text when
            // none was drawn.
            db.insert(id, 0, &empty, name, hasCode ? &code : nullptr, hasNotes ? &notes : nullptr);
            ++info.snippets;
            // Sizes are in bytes of UTF-8, so accented letters count more than once.
            if (hasCode) info.codeBytes += std::int64_t(code.size());
            if (hasNotes) info.notesBytes += std::int64_t(notes.size());
        }
        db.exec("COMMIT");
    } catch (...) {
        // The connection was local to the try block and is already closed here, so the files are
        // no longer in use when they are removed.
        fs::remove(part, ec);
        fs::remove(part + "-journal", ec);
        throw;
    }
    info.records = n;
    // link() refuses an existing name, so a file that appeared meanwhile is kept.
    if (::link(part.c_str(), path.c_str()) != 0) {
        // Saved at once, since removing the file may overwrite errno before the message is built.
        const int err = errno;
        fs::remove(part, ec);
        throw std::runtime_error("Cannot create '" + path + "': " + std::strerror(err));
    }
    // Both names now refer to the same file; dropping this one leaves the finished library under
    // its own.
    fs::remove(part, ec);
    return info;
}

}  // namespace korvana::bench
