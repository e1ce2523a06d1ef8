// Searching node names and snippet code, and continuing a search.
#include "form/Form.h"
#include "search/Matcher.h"
#include "text/Text.h"

namespace korvana {

namespace {

// The nodes and their names lie scattered in memory, so reading them one
// after another waits for memory at each node. Asking for those a few
// siblings ahead lets the waits overlap.
inline void prefetch(const void* p) {
#if defined(__x86_64__)
    // GCC 12 drops __builtin_prefetch once this is inlined.
    asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
    __builtin_prefetch(p);
#endif
}

// From the name to the child list: what the search and the walk read.
inline void prefetchNode(const Node* n) {
    prefetch(n);
    prefetch(&n->parent);
    prefetch(reinterpret_cast<const char*>(&n->children + 1) - 1);
}

constexpr std::size_t kAhead = 16;

inline void prefetchAhead(Tree& tree, const Node* n) {
    // The walk enters n's list next: its first nodes, which no sibling
    // before them asked for.
    const auto& children = n->children;
    for (std::size_t i = 0; i < children.size() && i < kAhead; ++i) prefetchNode(children[i].get());
    const auto& siblings = tree.parentOrRoot(n->parent)->children;
    const std::size_t row = std::size_t(n->row);
    if (row + kAhead < siblings.size()) prefetchNode(siblings[row + kAhead].get());
    // Its node was asked for a while ago: now its name.
    if (row + kAhead / 2 < siblings.size()) prefetch(siblings[row + kAhead / 2]->text.data());
}

}  // namespace

void TForm1::ProcurarClick(Sender sender) {
    if (Table1.recordCount() == 0) {
        ui_.showMessage("Não há nada a procurar.");
        return;
    }
    if (sender == Sender::Procurar) PosicaoBusca = -1;
    std::string typed;
    if (sender != Sender::ProcurarProx && PosicaoBusca == -1) {
        typed = ui_.inputBox("Pesquisa", "Digite o texto a ser procurado:");
        if (typed.empty() || typed == "-") return;
    }
    std::string term = trimControl(lowerAscii(PosicaoBusca != -1 ? TextoBusca : typed));
    if (sender == Sender::ProcurarProx && PosicaoBusca >= Lista.count()) {
        ui_.beep();
        ui_.setFindNextEnabled(false);
        return;
    }
    const int start = PosicaoBusca == -1 ? 0 : PosicaoBusca;
    Node* match = nullptr;
    int matchIndex = -1;
    if (!term.empty()) {
        // The table answers which records' code holds the term in one scan.
        const std::vector<char> codeHits = Table1.codeContains(term);
        const FoldedTermFinder finder(term);
        int index = start;
        for (Node* n = Lista.itemAt(start); n; n = Lista.nextInOrder(n), ++index) {
            prefetchAhead(Lista, n);
            const int r = n->data.Registro;
            // Each name is searched where it lies, with no folded copy.
            if (finder.inStored(n->text) || (r >= 1 && r <= static_cast<int>(codeHits.size()) && codeHits[r - 1])) {
                match = n;
                matchIndex = index;
                break;
            }
        }
    }
    if (match) {
        PosicaoBusca = matchIndex + 1;
        TextoBusca = term;
        Lista.select(match);
        ui_.setFindNextEnabled(true);
        return;
    }
    PosicaoBusca = -1;
    TextoBusca.clear();
    ui_.setFindNextEnabled(false);
    ui_.beep();
}

void TForm1::Procurarprximo1Click() { ProcurarClick(ui_.findNextEnabled() ? Sender::ProcurarProx : Sender::Procurar); }

}  // namespace korvana
