// GNU source-highlight's engine, one line at a time: a line of UTF-8 in, the
// tokens it holds (byte offsets) and the engine's state after it out. States
// are small integers, equal for equal engine states, so that a caller can
// keep one per line and stop re-colouring where a line ends as it did before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvana::highlight {

enum class Token : std::uint8_t { Keyword, Type, String, Comment, Number, Preproc, Function, Variable, Special };
constexpr int kTokenKinds = 9;

struct Span {
    std::uint32_t start = 0;   // byte offset into the line
    std::uint32_t length = 0;  // bytes
    Token token = Token::Keyword;
    bool operator==(const Span&) const = default;
};

class Engine {
public:
    // The state before the first line.
    static constexpr int kStart = 0;
    // A line longer than this stays plain and passes the state on: the
    // engine's cost grows with the square of a line's length.
    static constexpr std::size_t kMaxLineBytes = 2000;

    // The engine for `langFile`, looked for in each folder in turn. Throws
    // std::runtime_error (Portuguese) when no folder has it or it does not parse.
    static std::unique_ptr<Engine> load(const std::string& langFile, const std::vector<std::string>& folders);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Colours one line (no line break) from `state`; replaces `spans` with its
    // tokens, in order, and returns the state after the line.
    int colourLine(std::string_view line, int state, std::vector<Span>& spans);

    // States told apart so far; past a bound, new ones fold into kStart.
    std::size_t states() const;
    static constexpr std::size_t kMaxStates = 4096;

    struct Impl;

private:
    explicit Engine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The folder of source-highlight's own language files.
std::string systemLanguageFolder();

}  // namespace korvana::highlight
