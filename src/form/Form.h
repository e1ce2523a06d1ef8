// TForm1: the one window's behaviour, Qt-free. It owns the table, the tree
// and the shared state, and carries every handler. The screen is reached only
// through Platform. Its handlers are in this folder, one file for each thing
// the user does (Saving.cpp, Adding.cpp, Removing.cpp, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "form/Platform.h"
#include "store/History.h"
#include "store/SnippetTable.h"
#include "tree/Tree.h"

namespace korvana {

// The control an event or a forwarding handler names as its sender.
enum class Sender {
    None,
    AddPasta,
    AddSub,
    AddSnippet,
    Procurar,
    ProcurarProx,
    Lista,
    AtualizaSnip,
    CheckBox2,
};

// Where a drop point lies in the tree, worked out by the view's hit test.
enum class HitZone {
    Nowhere,   // none of the zones below
    OnItem,    // a node's label or icon
    OnIndent,  // left of the node's expand button
    Below,     // below the last node
    OnButton,  // the expand button
    OnRight,   // right of the label
};

// Shown before the store's words when a command needs the library and no
// open of it has succeeded.
extern const char* const kLibraryNotOpenMessage;

class TForm1 {
public:
    // Shared state (the unit's variables).
    std::int32_t ProximoID = 0;
    std::int32_t IDAtual = 0;
    std::int32_t RegistroAtual = 0;
    bool CategoriaAtual = false;
    bool Alterado = false;
    std::string ArquivoConfig;
    std::int32_t PosicaoBusca = 0;
    std::string TextoBusca;
    std::int32_t TotalSnippets = 0;

    // Components.
    SnippetTable Table1;
    Tree Lista;
    FontSpec FontDialog1Font;
    std::int32_t ColorDialog1Color = kClWhite;

    TForm1(Platform& ui, std::string configPath);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    Platform& ui() { return ui_; }

    // The library folder of the menu's launcher, for the installed program:
    // a missing "banco.db" is then reported with where that library is.
    void setLauncherLibrary(std::string folder) { launcherLibrary_ = std::move(folder); }

    // Runs one event handler to its end; an error it raises goes to the
    // default error display. Returns false when it raised.
    bool dispatch(const std::function<void()>& handler);

    // Start-up and shutdown (Form.cpp, Settings.cpp).
    void FormCreate();  // opens the table, builds the tree, reads the settings
    // Closing the window: saves a pending edit and writes the settings.
    // Returns whether the window may close (false after an error, which was shown).
    bool FormCloseQuery();
    void Sair1Click();  // "Sair": saves a pending edit and ends, without the settings

    // Tree construction, selection, rename and move (Rebuilding.cpp,
    // Selecting.cpp, RenamingMoving.cpp).
    // A node for a record, put at its ordered place; selected when asked.
    Node* AdicionaNo(Node* parent, std::string text, std::int32_t id, std::int32_t registro, bool ehCategoria,
                     bool select);
    void MontaArvore();  // the rebuild: the whole tree from the table
    // The nodes' pictures, then the first node selected; `picturesPlaced`:
    // a whole rebuild gave them already.
    void AjustaIcones(bool picturesPlaced = false);
    void SpeedButton1Click();  // the refresh (the gear): re-open the table, rebuild
    void ListaClick();         // a click on a node: shows the current item
    void ListaChange();        // the selection handler: saves the item left, shows the new one
    // A rename in place. Returns false when the new name is refused (the label keeps its text).
    bool ListaEdited(Node* node, const std::string& s);
    bool ListaDragOver(bool sourceIsLista);                                   // whether a drag may drop here
    void ListaDragDrop(bool sourceIsLista, HitZone zone, Node* nodeAtPoint);  // moves a snippet

    // Editing (Saving.cpp, Adding.cpp, Removing.cpp).
    void CheckBox2Click();  // "Modo de edição" ticked or unticked
    void CodigoChange() {
        Alterado = true;
        savedSinceTyping_ = false;
    }
    void NotasChange() {
        Alterado = true;
        savedSinceTyping_ = false;
    }
    void AtualizaSnipClick(Sender sender);  // "Atualizar": the save of code and notes
    // A key in the read-only code memo offers edit mode.
    // virtualKey: Windows key code; modifier: Shift, Ctrl or Alt held.
    void CodigoKeyDown(int virtualKey, bool modifier);
    void AddPastaClick(Sender sender);  // adds a category, subcategory or snippet, by the sender
    void ApagarClick();                 // "Remover": a snippet, or a category with all under it
    // "Importar de outro programa..." (Importing.cpp): whether it may start
    // (edit mode; the typed text saved first), and the new category shown
    // and selected after the import wrote it.
    bool ImportarPermitido();
    void MostraImportado(std::int32_t categoryId);
    // Deletes the records of category `id` and of every node that leaves the
    // tree with `node`; returns their record numbers, sorted, and the
    // outermost nodes that leave in leavingNodes.
    std::vector<int> ApagaCategoria(std::int32_t id, Node* node, std::vector<Node*>* leavingNodes = nullptr);

    // The trash, undo and earlier versions (Undoing.cpp); edit-mode commands.
    void DesfazerClick();  // "Desfazer" (Ctrl+Z in the tree): puts the last removal back
    void LixeiraClick();   // "Lixeira...": lists the trash and puts an entry back
    void VersoesClick();   // "Versões anteriores...": the shown snippet's earlier texts
    // The trash entry the undo would put back (0: none).
    std::int64_t lastRemoval() const { return lastRemoval_; }

    // Search (Searching.cpp).
    void ProcurarClick(Sender sender);  // asks for a term and finds its first node
    void Procurarprximo1Click();        // F3: the next match

    // Presentation and settings (Presentation.cpp, Settings.cpp).
    void CheckBox1Click();   // "Quebra de linha": word wrap
    void BitBtn1Click();     // "Fonte...": the memos' font
    void BitBtn2Click();     // "Fundo": the memos' background colour
    void AplicaAparencia();  // font and colour onto both memos
    void CopiarClick();      // "Copiar": the code onto the clipboard
    void LeConfig();         // reads config.ini
    void GravaConfig();      // writes config.ini

    // About text, built from TotalSnippets.
    std::string SobreTexto() const;
    void Sobre1Click();  // "Sobre...": the About box

    // Whether start-up reached the settings file. A close writes the settings
    // only then; after a read that stopped at a bad value it writes every key,
    // which repairs the file.
    bool settingsRead() const { return settingsRead_; }

private:
    // Table1.open() (or reopen(), which keeps the table open when the new
    // open fails), its missing-file error completed with the launcher's library.
    void openTable(bool reopen = false);
    void saveCurrent(bool sourceIsEditModeSwitch);
    // After a delete: every node outside the subtrees of `leaving` (about to
    // go) and the current item name their own records again.
    void fixRecordNumbersAfterDelete(const std::vector<int>& deletedSorted, const std::vector<Node*>& leaving);
    Node* findParentCategory(std::int32_t id) const;
    // Inside an add's transaction: the identifier for a new category, and
    // the refusal when the category the new item goes under is gone.
    std::int32_t newCategoryId();
    void takeCategoryId(std::int32_t id);
    void requireParentCategory(std::int32_t id);
    // A snippet is moved only into a category whose record still holds it.
    void requireMoveTarget(std::int32_t id);
    void forgetRemovedSnippet();
    // What the trash is told of a removal of `node`, and the line shown after it.
    TrashNote trashNoteFor(const Node* node) const;
    // subcategories / snippets: -1 to take the trash entry's own counts.
    void noteRemoval(std::int64_t entry, const TrashNote& note, int subcategories, int snippets);
    void putBack(std::int64_t entry);
    bool requireEditMode();
    std::int64_t lastRemoval_ = 0;
    // The node of the current item, found by its record number (nullptr when
    // it has none), and whether the selected node is that item.
    Node* nodeOfCurrentItem();
    bool selectionIsCurrentItem() const;
    // After a failed selection: selects the current item's node again, or
    // nothing when it has none, without running the selection handler.
    void putSelectionBack();

    Platform& ui_;
    std::string configPath_;
    std::string launcherLibrary_;
    int dispatchDepth_ = 0;
    bool settingsRead_ = false;
    // Set while the current item's record is gone: no save may write for it.
    bool currentRemoved_ = false;
    bool restoringSelection_ = false;
    // Alterado stays true after a save; this tells that nothing was typed
    // since this window last saved the shown snippet. A save request with
    // nothing new writes nothing, and so refuses nothing.
    bool savedSinceTyping_ = false;
    bool textPending() const { return Alterado && !savedSinceTyping_; }
    // The shown snippet's row key, to find its record again after a re-open.
    std::int64_t currentKey_ = 0;
    // What the shown snippet's record held when a refresh closed the table,
    // kept until an open succeeds: the save that follows checks against it.
    std::optional<SnippetTable::RecordStamp> shownBeforeReopen_;
    // Text typed into a snippet that another program changed meanwhile,
    // kept by the refresh in a new snippet.
    struct TypedText {
        std::int32_t category = 0;
        std::string name, code, notes;
    };
    void keepTypedText(const TypedText& typed);
    // The file's state when the memos were filled with the current snippet.
    std::optional<SnippetTable::FileState> shownState_;
};

}  // namespace korvana
