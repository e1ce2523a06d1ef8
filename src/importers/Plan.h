// Everything a reader handed on, held until it is written in one go: the
// items with the window's rules applied to their names and text, and the
// report of what does not come across exactly.
#pragma once

#include <string>
#include <vector>

#include "importers/Source.h"

namespace korvana::importers {

struct PlanItem {
    bool category = false;
    int parent = Sink::kTop;  // the index + 1 of the parent category in items(), or kTop
    std::string name, code, notes;
};

struct Note {
    std::string where, why;
};

class Plan : public Sink {
public:
    static constexpr const char* kNoName = "(sem nome)";

    explicit Plan(const Limits& limits) : limits_(limits) {}

    int category(int parent, const std::string& name, const std::string& where) override;
    void snippet(int parent, const std::string& name, const std::string& code, const std::string& notes,
                 const std::string& where) override;
    void note(const std::string& where, const std::string& why) override;

    const std::vector<PlanItem>& items() const { return items_; }
    const std::vector<Note>& notes() const { return notes_; }
    int categories() const { return categories_; }
    int snippets() const { return snippets_; }

private:
    // The name as the window would hold it; a change is noted, and the name
    // as it was goes at the head of `notes` so that nothing is lost.
    std::string fixName(const std::string& name, const std::string& where, bool snippet, std::string* notes);
    void count(std::size_t bytes);

    Limits limits_;
    std::vector<PlanItem> items_;
    std::vector<Note> notes_;
    int categories_ = 0, snippets_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace korvana::importers
