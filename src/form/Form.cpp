#include "form/Form.h"

#include <exception>

#include "form/WriteRefusals.h"
#include "settings/LauncherLibrary.h"
#include "text/Text.h"

namespace korvana {

TForm1::TForm1(Platform& ui, std::string configPath)
    : Table1(kLibraryFileName), ui_(ui), configPath_(std::move(configPath)) {
    Lista.setChangeHandler([this] { ListaChange(); });
}

bool TForm1::dispatch(const std::function<void()>& handler) {
    // A handler called from inside another handler lets its error travel to
    // the outer one, which is the one that reports it.
    if (dispatchDepth_ > 0) {
        handler();
        return true;
    }
    ++dispatchDepth_;
    try {
        handler();
    } catch (const TableClosedError& e) {
        --dispatchDepth_;
        // The library could not be opened (at start-up or a refresh): say so,
        // and how to try again, before the store's words.
        ui_.showError(std::string(kLibraryNotOpenMessage) + "\n\n" + finishErrorMessage(e.what()));
        return false;
    } catch (const RecordGoneError& e) {
        --dispatchDepth_;
        ui_.showError(staleRecordMessage(true, e.what()));
        return false;
    } catch (const RecordChangedError& e) {
        --dispatchDepth_;
        ui_.showError(staleRecordMessage(false, e.what()));
        return false;
    } catch (const std::exception& e) {
        --dispatchDepth_;
        ui_.showError(finishErrorMessage(e.what()));
        return false;
    }
    --dispatchDepth_;
    return true;
}

const char* const kLibraryNotOpenMessage =
    "A biblioteca não está aberta: a última tentativa de abri-la falhou. Use o botão de recarregar (a "
    "engrenagem) para tentar de novo.";

void TForm1::openTable(bool reopen) {
    try {
        if (reopen)
            Table1.reopen();
        else
            Table1.open();
    } catch (const StoreError& e) {
        const std::string hint = launcherLibraryHint(launcherLibrary_, Table1.path());
        if (hint.empty()) throw;
        // The table's error stays whole, with its full stop, and the hint follows.
        throw StoreError(finishErrorMessage(e.what()) + "\n\n" + hint);
    }
}

void TForm1::FormCreate() {
    // The window starts at its design place; the stored placement replaces it
    // once the settings are read, so a start-up that stops before or while
    // reading them leaves it there.
    const WindowRect design;
    ui_.setWindowPos(design.x, design.y);
    ArquivoConfig = configPath_;
    openTable();
    ProximoID = 0;
    MontaArvore();
    if (ProximoID == 0) ProximoID = 1;
    Alterado = false;
    LeConfig();
    AplicaAparencia();
    PosicaoBusca = -1;
    TextoBusca.clear();
}

bool TForm1::FormCloseQuery() {
    AtualizaSnipClick(Sender::Lista);
    // Settings that were never read are not overwritten with the window's
    // initial values.
    if (settingsRead_) GravaConfig();
    return true;
}

void TForm1::Sair1Click() {
    AtualizaSnipClick(Sender::Lista);
    ui_.terminate();
}

std::string TForm1::SobreTexto() const {
    const std::string cr = "\r";
    return cr + "Korvana v1.0" + cr + cr + "by Quenby" + cr + "http://www.korvana.com.br" + cr + cr +
           "Total de snippets cadastrados: " + std::to_string(TotalSnippets) + cr;
}

void TForm1::Sobre1Click() { ui_.showMessage(SobreTexto()); }

}  // namespace korvana
