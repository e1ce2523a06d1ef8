/*
 * Turns the table's refusals to write into Portuguese messages for the user. refusingWrite runs a
 * caller's write and, when the record was changed or is gone, throws a StoreError with the text
 * refusalMessage picks for that kind of write. staleRecordMessage words the same two cases for
 * errors that did not pass through there, and the other texts serve typed text that is moved to a
 * new snippet. Nothing here keeps state.
 */
#include "form/WriteRefusals.h"

#include "store/SnippetTable.h"
#include "text/Text.h"

namespace korvana {

namespace {
// Starts with a space because it is appended to a finished sentence.
const char* const kReload = " Use o botão de recarregar (a engrenagem) para ver a outra versão.";
}

const char* const kReloadChangedSnippetQuestion =
    "Este snippet foi alterado por outro programa desde que foi aberto, e o texto digitado nele não foi "
    "gravado. Recarregar mesmo assim? O texto digitado não se perde: fica num novo snippet, ao lado dele.";

const char* const kKeptTextCategory = "Texto não gravado";

// "Soma" becomes "Soma (não gravado)".
std::string keptTextName(const std::string& snippetName) { return snippetName + " (não gravado)"; }

std::string typedTextKeptMessage(const std::string& keptName) {
    return "Este snippet foi apagado por outro programa. O texto digitado nele foi guardado num novo snippet, \"" +
           keptName + "\".";
}

// kReload offers a look at the other version, so the texts for a deleted record in Save, Rename
// and Move go without it.
std::string refusalMessage(WriteKind kind, bool gone) {
    switch (kind) {
        case WriteKind::Save:
            // One side has to be a std::string: kReload is a plain pointer, and a literal cannot
            // be added to it.
            return gone ? "Este snippet foi apagado por outro programa desde que foi aberto. Seu texto não foi "
                          "gravado; ele continua na tela."
                        : std::string("Este snippet foi alterado por outro programa desde que foi aberto. Seu "
                                      "texto não foi gravado; ele continua na tela.") +
                              kReload;
        case WriteKind::Rename:
            return gone ? "Este item foi apagado por outro programa. O novo nome não foi gravado."
                        : std::string("Este item foi alterado por outro programa desde que foi lido. O novo nome "
                                      "não foi gravado.") +
                              kReload;
        case WriteKind::Move:
            return gone ? "Este snippet foi apagado por outro programa. A mudança de categoria não foi gravada."
                        : std::string("Este snippet foi alterado por outro programa desde que foi lido. A "
                                      "mudança de categoria não foi gravada.") +
                              kReload;
        case WriteKind::RemoveSnippet:
            return std::string("Este snippet foi alterado por outro programa desde que foi lido, e não foi "
                               "apagado.") +
                   kReload;
        case WriteKind::RemoveCategory:
            return std::string(gone ? "Esta categoria foi apagada por outro programa desde que foi lida. Nada foi "
                                      "apagado."
                                    : "Um registro desta categoria foi alterado por outro programa desde que foi "
                                      "lido. Nada foi apagado.") +
                   kReload;
    }
    // Reached only by a value outside the enumeration. Without a default label the compiler can
    // warn when a new kind has no case.
    return {};
}

// The blank line sets our sentence and the advice apart from the store's own text, which goes
// through finishErrorMessage first.
std::string staleRecordMessage(bool gone, const std::string& storeText) {
    return std::string(gone ? "Este registro não está mais na biblioteca: outra janela ou outro programa o apagou."
                            : "Este registro foi alterado por outra janela ou outro programa desde que foi lido.") +
           " Use o botão de recarregar (a engrenagem) para ver a biblioteca como está agora.\n\n" +
           finishErrorMessage(storeText);
}

// The write runs once and is not retried. Exceptions other than these two kinds reach the caller
// unchanged.
void refusingWrite(WriteKind kind, const std::function<void()>& write) {
    try {
        write();
    } catch (const RecordChangedError&) {
        // The StoreError thrown here leaves the function: handlers of one try block do not catch
        // what another of them throws.
        throw StoreError(refusalMessage(kind, false));
    } catch (const RecordGoneError&) {
        throw StoreError(refusalMessage(kind, true));
    }
}

}  // namespace korvana
