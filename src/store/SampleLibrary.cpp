/*
 * Builds a small category tree with code samples in memory, then writes it row by row into a new
 * table file. A builder collects the rows in call order: adding a category returns its identifier,
 * which later calls pass back as the parent of a subcategory or the owner of a snippet, so a
 * category has to be added before anything placed under it. The finished list is moved out and
 * appended inside one transaction on a freshly created table. If anything throws after the file
 * exists, the file is deleted and the error goes on to the caller.
 */
#include "store/SampleLibrary.h"

#include <filesystem>

namespace korvana {

namespace {

// Puts a CR before each LF: "a\nb" (3 bytes) becomes "a\r\nb" (4 bytes). The input must use bare
// LF, as a text that already has CR LF would come out with two CRs per line.
std::string withCrLf(std::string_view text) {
    std::string out;
    // Leaves room for one added CR per 16 bytes: a 320-byte text reserves 340, enough for 20 line
    // breaks. Text with shorter lines still comes out right, at the price of a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each row is six values matched to the fields by position: ID, PARENTID, CATEGORIA, DESCRICAO,
// CODIGO, NOTAS. Both methods must keep that order, since appendRecord pairs value and field by
// index alone.
class Builder {
public:
    // Appends a category record; returns its identifier.
    std::int64_t category(const std::string& name, std::int64_t parent = 0) {
        // Only categories use up a number; adding a snippet leaves the counter as it is.
        std::int64_t id = nextId_++;
        // A parent of 0 makes a top-level category. The name goes in the third value and "-" in
        // the fourth, where a snippet has its name; the two long texts get no value at all, not an
        // empty string.
        records_.push_back({id, parent, name, std::string("-"), std::monostate{}, std::monostate{}});
        return id;
    }
    // The first value is the owning category's identifier, not one of the snippet's own, so it
    // repeats: both snippets under "Algoritmos" carry 4, as does the category row itself. The
    // parent is 0 and the category name empty.
    void snippet(std::int64_t categoryId, const std::string& name, std::string_view code, std::string_view notes) {
        records_.push_back({categoryId, std::int64_t(0), std::string(), name, withCrLf(code), withCrLf(notes)});
    }
    // Moves the rows out without copying the texts, so it belongs at the very end, once nothing
    // more is to be added.
    std::vector<std::vector<Value>> take() { return std::move(records_); }

private:
    // Starts at 1 because 0 already stands for "no parent".
    std::int64_t nextId_ = 1;
    std::vector<std::vector<Value>> records_;
};

}  // namespace

std::vector<std::vector<Value>> sampleLibraryRecords() {
    Builder b;

    // ---- C++ ----
    auto cpp = b.category("C++");
    // The samples are raw strings, so the \n inside the quoted C++ text stays a backslash and an
    // n; only the literal's real line breaks reach withCrLf.
    b.snippet(cpp, "RAII com unique_ptr e deleter próprio",
              R"~(#include <cstdio>
#include <memory>

struct FecharArquivo {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

Arquivo abrir(const char* caminho, const char* modo) {
    return Arquivo(std::fopen(caminho, modo));
}

int main() {
    Arquivo log = abrir("saida.log", "w");
    if (!log) return 1;
    std::fputs("olá\n", log.get());
}   // fclose é chamado aqui, mesmo se houver exceção
)~",
              R"~(O deleter vai no tipo do unique_ptr, então não custa memória extra.
Serve para qualquer recurso da API C: FILE*, sqlite3*, handles do sistema.
Cuidado: fopen pode devolver nullptr; o deleter precisa aceitar isso.)~");

    auto cppStrings = b.category("Strings", cpp);
    b.snippet(cppStrings, "Dividir string por delimitador",
              R"~(#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> dividir(std::string_view texto, char separador) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (true) {
        std::size_t fim = texto.find(separador, inicio);
        partes.emplace_back(texto.substr(inicio, fim - inicio));
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    return partes;
}
// dividir("a;b;;c", ';') -> {"a", "b", "", "c"}
)~",
              R"~(Mantém os campos vazios entre dois separadores, como um CSV simples.
Não trata aspas: para CSV de verdade use um parser completo.)~");

    auto cppContainers = b.category("Contêineres", cpp);
    // Nesting is just the parent passed on: "C++" is 1, "Contêineres" is 3 with parent 1, and this
    // one is 4 with parent 3. Inserting a category earlier shifts the later numbers, which is
    // harmless here because the variables carry them.
    auto cppAlgorithms = b.category("Algoritmos", cppContainers);
    b.snippet(cppAlgorithms, "Remover duplicatas de um vector",
              R"~(#include <algorithm>
#include <vector>

template <class T>
void removerDuplicatas(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}
)~",
              R"~(std::unique só remove elementos iguais vizinhos, por isso o sort antes.
A ordem original se perde. Para mantê-la, use um std::unordered_set
auxiliar e std::erase_if (C++20).)~");
    b.snippet(cppAlgorithms, "Ordenar por vários campos",
              R"~(#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

struct Pessoa {
    std::string nome;
    int idade;
};

void ordenar(std::vector<Pessoa>& pessoas) {
    std::sort(pessoas.begin(), pessoas.end(), [](const Pessoa& a, const Pessoa& b) {
        // idade decrescente, depois nome crescente
        return std::tie(b.idade, a.nome) < std::tie(a.idade, b.nome);
    });
}
)~",
              R"~(std::tie compara campo a campo, como a ordem de um dicionário.
Trocar a e b num campo inverte só aquele critério.
Use std::stable_sort se empates precisarem manter a ordem de entrada.)~");

    // ---- Python ----
    auto python = b.category("Python");
    b.snippet(python, "Contar palavras com Counter",
              R"~(from collections import Counter
import re

def palavras_mais_comuns(texto: str, n: int = 10):
    palavras = re.findall(r"\w+", texto.lower())
    return Counter(palavras).most_common(n)

print(palavras_mais_comuns("o rato roeu a roupa do rei de Roma, o rato"))
)~",
              R"~(\w já reconhece letras acentuadas em Python 3 (str é Unicode).
most_common sem argumento devolve todas as palavras, da mais frequente
para a menos frequente.)~");

    auto pyFiles = b.category("Arquivos", python);
    b.snippet(pyFiles, "Ler CSV com DictReader",
              R"~(import csv

with open("clientes.csv", newline="", encoding="utf-8") as f:
    leitor = csv.DictReader(f, delimiter=";")
    for linha in leitor:
        print(linha["nome"], linha["cidade"])
)~",
              R"~(Planilhas exportadas no Brasil costumam usar ";" como separador,
porque a vírgula é o separador decimal.
newline="" é obrigatório: sem ele, quebras de linha dentro de campos
entre aspas saem erradas.)~");

    auto pyWeb = b.category("Web", python);
    auto pyHttp = b.category("Requisições HTTP", pyWeb);
    b.snippet(pyHttp, "GET com urllib e tempo limite",
              R"~(import json
import urllib.request

def buscar_json(url: str, segundos: float = 5.0):
    req = urllib.request.Request(url, headers={"User-Agent": "exemplo/1.0"})
    with urllib.request.urlopen(req, timeout=segundos) as resp:
        return json.load(resp)

dados = buscar_json("https://api.github.com/repos/python/cpython")
print(dados["stargazers_count"])
)~",
              R"~(Só biblioteca padrão: bom para scripts sem dependências.
Sem timeout, urlopen pode esperar para sempre.
Erros HTTP (404, 500) viram urllib.error.HTTPError; falhas de rede,
urllib.error.URLError.)~");

    // ---- SQL ----
    auto sql = b.category("SQL");
    auto sqlSqlite = b.category("SQLite", sql);
    b.snippet(sqlSqlite, "Inserir ou atualizar (upsert)",
              R"~(CREATE TABLE IF NOT EXISTS estoque (
    produto TEXT PRIMARY KEY,
    quantidade INTEGER NOT NULL
);

INSERT INTO estoque (produto, quantidade)
VALUES ('caneta', 10)
ON CONFLICT (produto) DO UPDATE
SET quantidade = quantidade + excluded.quantidade;
)~",
              R"~(Disponível a partir do SQLite 3.24.
"excluded" é a linha que se tentou inserir.
O ON CONFLICT precisa de uma restrição UNIQUE ou PRIMARY KEY na coluna.)~");

    auto sqlQueries = b.category("Consultas", sql);
    auto sqlWindows = b.category("Funções de janela", sqlQueries);
    b.snippet(sqlWindows, "Total acumulado por mês",
              R"~(SELECT mes,
       valor,
       SUM(valor) OVER (ORDER BY mes
                        ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS acumulado
FROM vendas_mensais
ORDER BY mes;
)~",
              R"~(A cláusula ROWS deixa explícito que a soma vai da primeira linha
até a atual. Com PARTITION BY ano o total recomeça a cada ano.
Funciona em PostgreSQL, SQLite (3.25+), MySQL 8 e SQL Server.)~");
    // Goes to the outer category after its subcategory was filled, so a category's own rows need
    // not be adjacent in the table.
    b.snippet(sqlQueries, "Últimos registros de cada grupo",
              R"~(SELECT *
FROM (
    SELECT p.*,
           ROW_NUMBER() OVER (PARTITION BY cliente_id ORDER BY criado_em DESC) AS n
    FROM pedidos p
) t
WHERE n = 1;
)~",
              R"~(Devolve o pedido mais recente de cada cliente.
Troque n = 1 por n <= 3 para os três últimos.
Um índice em (cliente_id, criado_em) ajuda bastante.)~");

    // ---- Shell ----
    auto shell = b.category("Shell");
    auto bash = b.category("Bash", shell);
    b.snippet(bash, "Percorrer arquivos com espaços no nome",
              R"~(#!/usr/bin/env bash
set -euo pipefail

find . -type f -name '*.log' -print0 |
while IFS= read -r -d '' arquivo; do
    gzip -9 -- "$arquivo"
done
)~",
              R"~(-print0 e read -d '' separam os nomes por NUL, o único byte que não
pode aparecer num nome de arquivo.
O "--" impede que um nome começando com "-" vire opção do gzip.)~");
    // This script contains a parenthesis followed directly by a quote, which would end a plain raw
    // string early; the ~ in the delimiter prevents that.
    b.snippet(bash, "Backup com data no nome",
              R"~(#!/usr/bin/env bash
set -euo pipefail

origem="$HOME/projetos"
destino="/mnt/backup/projetos-$(date +%Y-%m-%d_%H%M).tar.gz"

tar -czf "$destino" -C "$(dirname "$origem")" "$(basename "$origem")"
echo "Backup salvo em $destino"
)~",
              R"~(O formato AAAA-MM-DD faz os arquivos ficarem em ordem cronológica
quando listados por nome.
-C evita guardar o caminho absoluto dentro do tar.)~");

    auto git = b.category("Git", shell);
    b.snippet(git, "Desfazer o último commit mantendo as alterações",
              R"~(git reset --soft HEAD~1
# as alterações continuam preparadas (staged)

# para corrigir só a mensagem do último commit:
git commit --amend -m "Mensagem corrigida"
)~",
              R"~(Use apenas em commits que ainda não foram enviados (push).
Se já foram, prefira git revert, que cria um commit novo desfazendo
o anterior sem reescrever o histórico.)~");

    return b.take();
}

void writeSampleLibrary(const std::string& path) {
    // Stays outside the try: when it throws because the path is already taken, the handler below
    // must not run, or it would delete the existing file.
    SnippetTable::createEmpty(path);
    try {
        SnippetTable table(path);
        table.open();
        // Declared after the table, so it is destroyed first. Both are gone before the handler
        // runs, as unwinding leaves the try block first.
        SnippetTable::Transaction t(table);
        for (const auto& record : sampleLibraryRecords()) table.appendRecord(record);
        // Reached only when every row went in; an exception from any append skips it.
        t.commit();
    } catch (...) {
        // The error_code overload keeps a failed removal from throwing, so the caller gets the
        // original error.
        std::error_code ec;
        std::filesystem::remove(path, ec);  // created above, so it holds nothing of the user's
        throw;
    }
}

}  // namespace korvana
