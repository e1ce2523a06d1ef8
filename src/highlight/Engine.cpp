/*
 * Colours text one line at a time with source-highlight. Engine::load builds an Impl around a
 * language's main state; colourLine puts back the engine state a number stands for, runs the line,
 * and gets a number for the state it ends in. The tokens arrive through SpanFormat objects, which
 * write to the vector that Impl::out points at during the call. An Engine changes with each line,
 * and the language manager is shared by the process, so neither is for use by several threads at
 * once.
 */
#include "highlight/Engine.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/highlightstate.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>
#include <sys/stat.h>

#include <stdexcept>
#include <utility>

namespace korvana::highlight {

namespace {

// The engine's element names and the token each is shown as; others stay plain.
constexpr std::pair<const char*, Token> kElements[] = {
    {"keyword", Token::Keyword},     {"type", Token::Type},
    {"usertype", Token::Type},       {"classname", Token::Type},
    {"string", Token::String},       {"regexp", Token::String},
    {"specialchar", Token::Special}, {"url", Token::Special},
    {"comment", Token::Comment},     {"todo", Token::Comment},
    {"number", Token::Number},       {"preproc", Token::Preproc},
    {"function", Token::Function},   {"predef_func", Token::Function},
    {"variable", Token::Variable},   {"predef_var", Token::Variable},
    {"label", Token::Variable},      {"property", Token::Variable},
    {"selector", Token::Keyword},    {"value", Token::String},
    {"attribute", Token::Variable},
};

class NoFormat : public srchilite::Formatter {
public:
    void format(const std::string&, const srchilite::FormatterParams*) override {}
};

// Holds a reference to Impl's pointer, not the pointer's value, so formatters registered once in
// the constructor follow the vector of each later call.
class SpanFormat : public srchilite::Formatter {
public:
    SpanFormat(Token token, std::vector<Span>*& out) : token_(token), out_(out) {}
    void format(const std::string& s, const srchilite::FormatterParams* params) override {
        if (!out_ || !params || params->start < 0 || s.empty()) return;
        // With a last span at 4 of 3 bytes, a piece of the same token at 7 with 2 bytes stretches
        // it to 5 bytes; a piece at 8 starts a new span.
        const auto start = std::uint32_t(params->start);
        // Neighbours of one kind make one span.
        if (!out_->empty() && out_->back().token == token_ && out_->back().start + out_->back().length == start)
            out_->back().length += std::uint32_t(s.size());
        else
            out_->push_back({start, std::uint32_t(s.size()), token_});
    }

private:
    Token token_;
    std::vector<Span>*& out_;
};

// One manager for the process: a language file is read once.
srchilite::LangDefManager& languages() {
    // The manager keeps the factory's address, so the factory is made first and, being static,
    // destroyed last.
    static srchilite::RegexRuleFactory factory;
    static srchilite::LangDefManager manager(&factory);
    return manager;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The highlighter and the formatters hold addresses of members of this object, so it must stay
// where it was built; Engine keeps it behind a pointer.
struct Engine::Impl {
    srchilite::HighlightStatePtr main;
    srchilite::SourceHighlighter highlighter;
    srchilite::FormatterManager formatters{srchilite::FormatterPtr(new NoFormat)};
    srchilite::FormatterParams params;
    std::vector<Span>* out = nullptr;
    // State number -> the engine's state and its stack; and back, keyed by
    // the states' identities (current first, then the stack from the bottom).
    struct Saved {
        srchilite::HighlightStatePtr current;
        srchilite::HighlightStateStackPtr stack;
    };
    std::vector<Saved> saved;
    std::map<std::vector<const void*>, int> numbers;

    explicit Impl(srchilite::HighlightStatePtr state) : main(state), highlighter(state) {
        for (const auto& [name, token] : kElements)
            formatters.addFormatter(name, srchilite::FormatterPtr(new SpanFormat(token, out)));
        highlighter.setFormatterManager(&formatters);
        highlighter.setFormatterParams(&params);
        // The library's merging of neighbours reports wrong offsets: off.
        highlighter.setOptimize(false);
        // Must be the first entry: its index is the state number, and kStart is 0.
        saved.push_back({main, srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack)});
        numbers[{main.get()}] = kStart;
    }

    // The stack shows only its top, so a copy is emptied and the key filled from its end: current
    // C over a stack with A at the bottom and B on top gives C, A, B.
    int numberOf(const srchilite::HighlightStatePtr& current, const srchilite::HighlightStateStackPtr& stack) {
        srchilite::HighlightStateStack copy = *stack;
        std::vector<const void*> key(copy.size() + 1);
        key[0] = current.get();
        for (std::size_t i = copy.size(); i > 0; --i) {
            key[i] = copy.top().get();
            copy.pop();
        }
        const auto it = numbers.find(key);
        if (it != numbers.end()) return it->second;
        // When the table is full, states already numbered are still found above; only new ones
        // fold.
        if (saved.size() >= kMaxStates) return kStart;
        const int n = int(saved.size());
        // saved and numbers grow together and lose nothing, so a number once given stays valid.
        // The saved pointers also keep the states alive, so an address used in a key cannot come
        // to mean another state.
        saved.push_back({current, srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(*stack))});
        numbers.emplace(std::move(key), n);
        return n;
    }
};

Engine::Engine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Engine::~Engine() = default;

std::string systemLanguageFolder() { return srchilite::Settings::retrieveDataDir(); }

std::unique_ptr<Engine> Engine::load(const std::string& langFile, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        // The first folder that has the file decides: if it does not parse there, load throws and
        // later folders are not tried.
        if (folder.empty() || !isFile(folder + "/" + langFile)) continue;
        try {
            return std::unique_ptr<Engine>(
                new Engine(std::make_unique<Impl>(languages().getHighlightState(folder, langFile))));
        } catch (const std::exception& e) {
            throw std::runtime_error("Não foi possível ler a definição de linguagem " + folder + "/" + langFile + ": " +
                                     e.what());
        } catch (...) {
            throw std::runtime_error("Não foi possível ler a definição de linguagem " + folder + "/" + langFile);
        }
    }
    throw std::runtime_error("A definição de linguagem " + langFile + " não foi encontrada");
}

int Engine::colourLine(std::string_view line, int state, std::vector<Span>& spans) {
    spans.clear();
    Impl& d = *impl_;
    // An unknown number is taken as the start state, and that is also what the early returns below
    // give back.
    if (state < 0 || std::size_t(state) >= d.saved.size()) state = kStart;
    if (line.size() > kMaxLineBytes) return state;
    // This reference must not be used after numberOf, which may grow saved and move its elements.
    const Impl::Saved& from = d.saved[std::size_t(state)];
    d.highlighter.setCurrentState(from.current);
    // The engine changes the stack it is given: it works on a copy.
    d.highlighter.setStateStack(srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(*from.stack)));
    d.out = &spans;
    try {
        d.highlighter.highlightParagraph(std::string(line));
    } catch (...) {
        // A pattern too costly for this line: it stays plain.
        d.out = nullptr;
        spans.clear();
        // The highlighter may have stopped midway, but the next call sets its state and stack
        // anew, so the next line goes on from the state before this one.
        return state;
    }
    d.out = nullptr;
    return d.numberOf(d.highlighter.getCurrentState(), d.highlighter.getStateStack());
}

std::size_t Engine::states() const { return impl_->saved.size(); }

}  // namespace korvana::highlight
