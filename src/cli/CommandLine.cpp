/*
 * Turns argv into one call of a command's handler, and the way that call ends into an exit code.
 * run() finds the command by the first word and answers a request for help before the other words
 * are checked; otherwise readWords sorts them into arguments and options and the handler gets them
 * as an Invocation. Both readWords and the handlers refuse by throwing, which run() catches and
 * reports through Terminal. The help texts and the usage in errors come from the same table
 * entries the parser reads.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <exception>

#include "text/Terminal.h"

namespace korvana::cli {

void Terminal::line(std::string_view text, std::FILE* to) const {
    if (!to) to = out;
    for (std::size_t at = 0;;) {
        // Without a further TAB, find gives npos and min turns it into the text's length, which
        // ends the loop. "a\tb" is written as "a", a TAB, then "b"; each piece is escaped apart,
        // so the TAB itself never reaches escapeControls. An empty text still gives its line end.
        const std::size_t tab = std::min(text.find('\t', at), text.size());
        const std::string safe = escapeControls(text.substr(at, tab - at));
        std::fwrite(safe.data(), 1, safe.size(), to);
        if (tab == text.size()) break;
        std::fputc('\t', to);
        at = tab + 1;
    }
    std::fputc('\n', to);
}

void Terminal::complain(const std::string& text) const {
    std::fprintf(err, "korvana-db: %s\n", escapeControls(text, Escape::Message).c_str());
    std::fflush(err);
}

// A flag is stored with an empty value, so presence is told by the pointer and not by the text.
bool Invocation::has(std::string_view option) const { return value(option) != nullptr; }

const std::string* Invocation::value(std::string_view option) const {
    // Read from the end, so "--record 3 --record 5" gives "5". The pointer leads into `options`
    // and is good only while that vector is unchanged.
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == option) return &it->second;
    return nullptr;
}

namespace {

bool isHelp(const std::string& word) { return word == "--help" || word == "-h"; }

std::string usageOf(const Command& c) { return "korvana-db " + c.name + (c.synopsis.empty() ? "" : " ") + c.synopsis; }

std::string optionHead(const Option& o) { return std::string(o.name) + (o.value ? std::string(" ") + o.value : ""); }

// The options of a command, their help lines aligned after `indent`.
std::string optionLines(const Command& c, const std::string& indent) {
    std::size_t width = 0;
    for (const Option& o : c.options) width = std::max(width, optionHead(o).size());
    std::string text;
    for (const Option& o : c.options) {
        const std::string head = optionHead(o);
        // `width` is the longest head, so the unsigned subtraction cannot wrap. With heads of 10
        // and 5 bytes the padding is 2 and 7 spaces.
        text += indent + head + std::string(width - head.size() + 2, ' ') + o.help + "\n";
    }
    return text;
}

// A command's words read against its entry. Throws UsageError, the
// command's usage after the reason.
Invocation readWords(const Command& c, const std::vector<std::string>& words) {
    const std::string usage = "uso: " + usageOf(c);
    Invocation invocation;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Tested before the option lookup, so a first word spelled like an option is still taken
        // as the term.
        if (c.dashes == Dashes::FirstIsTerm && i == 0) {
            invocation.arguments.push_back(word);
            continue;
        }
        // Only the whole word matches: "--record=3" is not "--record" and is refused below as
        // unknown.
        const auto option =
            std::find_if(c.options.begin(), c.options.end(), [&](const Option& o) { return word == o.name; });
        if (option != c.options.end()) {
            // Only an option with a value moves `i` on, and it takes the next word even when that
            // begins with "-". `word` was bound earlier and still names the option.
            if (option->value && ++i >= words.size())
                throw UsageError("falta " + std::string(option->missing) + " depois de " + option->name + "\n" + usage);
            invocation.options.emplace_back(word, option->value ? words[i] : std::string());
            continue;
        }
        // A file's name in place of an option: "./-x" names such a file.
        if (word.size() > 1 && word[0] == '-')
            throw UsageError("opção desconhecida: " + inQuotes(word) +
                             (c.dashes == Dashes::PathEscape
                                  ? " (um CAMINHO que comece por \"-\" se escreve com \\x2D no lugar do \"-\")"
                                  : " (um arquivo de nome assim se escreve " + inQuotes("./" + word) + ")") +
                             "\n" + usage);
        // A lone "-" and an empty word also arrive here, as arguments.
        invocation.arguments.push_back(word);
    }
    const int n = int(invocation.arguments.size());
    // Both bounds are inclusive. Counted after the loop, so an unknown option is reported before a
    // wrong number of arguments.
    if (n < c.minArguments || n > c.maxArguments) throw UsageError("argumentos errados. Uso: " + usageOf(c));
    return invocation;
}

int wrongCommand(const Table& table, const Terminal& t, const std::string& reason) {
    t.complain(reason);
    std::fprintf(t.err, "\n%s", toolHelp(table).c_str());
    return 2;
}

}  // namespace

std::string commandHelp(const Command& c) {
    std::string text = "uso: " + usageOf(c) + "\n\n" + c.help + "\n";
    if (!c.options.empty()) text += "\nOpções:\n" + optionLines(c, "  ");
    if (!c.note.empty()) text += "\n" + c.note + "\n";
    return text;
}

std::string toolHelp(const Table& table) {
    std::string text = "Uso: korvana-db COMANDO ARGUMENTOS\n\n" + table.intro + "\n";
    for (const Group& g : table.groups) {
        text += "\n" + g.title + ":\n";
        for (const Command& c : g.commands) {
            text += "  " + c.name + (c.synopsis.empty() ? "" : " ") + c.synopsis + "\n      " + c.help + "\n";
            text += optionLines(c, "      ");
        }
        if (!g.note.empty()) text += "  " + g.note + "\n";
    }
    text += "\n  COMANDO --help\n      mostra o uso do COMANDO e suas opções\n"
            "  --help\n      mostra esta ajuda\n";
    if (!table.outro.empty()) text += "\n" + table.outro + "\n";
    return text;
}

int run(const Table& table, int argc, char** argv, const Terminal& t) {
    // Skips the program's name; with argc 0 the range is empty instead of starting past its end.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (words.size() == 1 && (isHelp(words[0]) || words[0] == "help" || words[0] == "ajuda")) {
        std::fputs(toolHelp(table).c_str(), t.out);
        return 0;
    }
    if (words.empty()) return wrongCommand(table, t, "falta o comando.");
    // The search runs through the whole table, so if two entries shared a name the later one would
    // be used.
    const Command* command = nullptr;
    for (const Group& g : table.groups)
        for (const Command& c : g.commands)
            if (c.name == words[0]) command = &c;
    if (!command) return wrongCommand(table, t, "comando desconhecido: " + inQuotes(words[0]) + ".");
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    // --help is help wherever it stands, but where the first word may be
    // anything (find's TERM), only alone.
    const bool help = command->dashes == Dashes::FirstIsTerm ? rest.size() == 1 && isHelp(rest[0])
                                                             : std::any_of(rest.begin(), rest.end(), isHelp);
    // Decided on the raw words, so help is printed even when the arguments are too few or another
    // option is unknown.
    if (help) {
        std::fputs(commandHelp(*command).c_str(), t.out);
        return 0;
    }
    try {
        return command->run(readWords(*command, rest), t);
    } catch (const UsageError& e) {
        // UsageError is itself a std::exception, so its handler has to stand first or it would end
        // with 1.
        t.complain(e.what());
        return 2;
    } catch (const std::exception& e) {
        t.complain(e.what());
        return 1;
    }
}

}  // namespace korvana::cli
