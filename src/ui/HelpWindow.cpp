/*
 * Builds the help page as rich text and shows it in a modal window. showHelp passes the places to
 * helpText, which joins three parts: a table made from windowKeys, a list of the paths that are
 * known, and a fixed text on recovering removed items. The key list and the paths are plain text
 * and are escaped on their way into the page, while the fixed parts are already HTML.
 */
#include "ui/HelpWindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace korvana::ui {

// Builds a new list on each call. The entries hold plain text, not HTML, so quotes or angle
// brackets can be written as they are; helpText escapes them. Keys that share one explanation
// share one entry, with the combinations separated by commas in a single string.
QList<HelpKey> windowKeys() {
    return {
        {"F1", "Mostra esta janela de atalhos e ajuda."},
        {"Ctrl+N", "Adiciona um snippet na categoria selecionada (\"Adicionar um snippet\")."},
        {"Ctrl+F", "Procura um texto nos nomes e no código dos snippets (\"Procurar...\")."},
        {"F3", "Procura a próxima ocorrência (\"Procurar próximo\"); sem busca em andamento, começa uma nova."},
        {"Ctrl+Shift+C", "Copia todo o código do snippet mostrado (\"Copiar\"), com quebras de linha LF."},
        {"F5", "Recarrega a árvore a partir da biblioteca (o botão da engrenagem)."},
        {"Alt+X", "Sai do Korvana gravando o texto digitado, mas não as configurações (\"Sair\")."},
        {"F2", "No modo de edição, renomeia o item selecionado na árvore."},
        {"Ctrl+X, Ctrl+V",
         "No modo de edição, move um snippet: Ctrl+X na árvore o recorta, e Ctrl+V o coloca na categoria "
         "selecionada depois (ou junto do snippet selecionado)."},
        {"Ctrl+Z", "No modo de edição, com o foco na árvore, desfaz a última remoção (\"Desfazer\")."},
        {"Esc", "Desiste de um snippet recortado com Ctrl+X; fecha menus e janelas."},
        {"Menu, Shift+F10", "Abre o menu da árvore (adicionar, remover) junto do item selecionado."},
        {"Setas, Home, End, PageUp, PageDown",
         "Andam pela árvore; seta para a direita abre uma categoria, para a esquerda a fecha."},
        {"*", "Na árvore, abre tudo o que está abaixo da categoria selecionada."},
        {"Ctrl+C, Ctrl+A", "Nos campos de texto, copiam a seleção (com quebras de linha LF) e selecionam tudo."},
        {"Tab, Shift+Tab", "Passam de um controle ao outro; nos campos de texto, Tab insere uma tabulação."},
        {"Ctrl+Tab, Ctrl+Shift+Tab", "Saem de um campo de texto para o próximo controle (ou o anterior)."},
        {"Espaço", "Marca ou desmarca a caixa com o foco (\"Modo de edição\", \"Quebra de linha\") ou aciona o botão "
                   "com o foco."},
        {"Alt+A, Alt+P, Alt+S", "Abrem os menus \"Arquivo\" e \"Procurar\" e o \"Sobre...\" (a letra sublinhada)."},
    };
}

QString helpText(const HelpPlaces& places) {
    QString html = QStringLiteral("<h3>Teclas da janela</h3><table cellspacing=\"0\" cellpadding=\"3\">");
    // Each entry becomes one table row, in list order. Both texts go into a single arg() call,
    // which fills the two markers at once; with chained calls, a marker such as %2 inside the
    // first text would be replaced by the second.
    for (const HelpKey& k : windowKeys())
        html += QStringLiteral("<tr><td valign=\"top\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(k.keys.toHtmlEscaped(), k.what.toHtmlEscaped());
    html += QStringLiteral("</table><h3>Onde ficam os arquivos</h3><ul>");
    // Appends one list item to html, which it captures by reference, so the order of the calls
    // below is the order on the page. A path such as /dados/a&b.db is escaped to a&amp;b.db and
    // shows as it was given. If all three paths are empty, the heading remains over an empty list.
    auto place = [&](const QString& what, const QString& path) {
        if (!path.isEmpty())
            html += QStringLiteral("<li>%1: <tt>%2</tt></li>").arg(what.toHtmlEscaped(), path.toHtmlEscaped());
    };
    place(QStringLiteral("A biblioteca"), places.library);
    place(QStringLiteral("As configurações (gravadas ao fechar a janela)"), places.settings);
    place(QStringLiteral("As cópias automáticas, uma por dia (as dos 7 últimos dias e das 4 últimas semanas)"),
          places.backups);
    // This part is appended as it stands, without escaping, so special characters must be written
    // as entities, as in "Arquivo &gt; Lixeira...". It also closes the list opened above, which is
    // why it must follow the last place.
    html += QStringLiteral(
        "</ul><h3>Como recuperar uma categoria removida</h3>"
        "<p>O que é removido vai para a lixeira, dentro da biblioteca: logo depois, \"Desfazer\" (ou Ctrl+Z na "
        "árvore) o traz de volta; por 30 dias, \"Arquivo &gt; Lixeira...\" recoloca qualquer remoção. Um texto "
        "substituído volta por \"Versões anteriores...\", no menu da árvore.</p>"
        "<p>Além disso, todo dia o Korvana guarda sozinho uma cópia da biblioteca. Para voltar a uma delas, feche "
        "o Korvana "
        "e, num terminal, na pasta da biblioteca:</p>"
        "<p><tt>korvana-db backups</tt> lista as cópias, da mais antiga à mais nova, com o caminho de cada uma;"
        "<br><tt>korvana-db restore CÓPIA banco.db</tt> põe a cópia escolhida (a do dia anterior ao engano) no "
        "lugar da biblioteca.</p>"
        "<p>A biblioteca volta inteira ao estado daquele dia; o arquivo substituído fica ao lado dela, como "
        "<tt>banco-antes-de-restaurar-AAAA-MM-DD-HHMMSS.db</tt>, e nada do que foi feito desde a cópia se "
        "perde. Mais em <tt>man korvana</tt> e <tt>man korvana-db</tt>.</p>");
    return html;
}

// The dialog lives on the stack and owns the widgets created here, so they are deleted with it
// when the function returns. The text is built once, before the window opens, and does not follow
// later changes to the places.
void showHelp(QWidget* parent, const HelpPlaces& places) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Ajuda"));
    dialog.setWindowTitle(QStringLiteral("Atalhos e ajuda"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QTextBrowser(&dialog);
    text->setObjectName(QStringLiteral("AjudaTexto"));
    text->setAccessibleName(QStringLiteral("Atalhos e ajuda"));
    // Keeps the browser from following a link by itself, which would replace the help page with
    // the link's target.
    text->setOpenLinks(false);
    text->setHtml(helpText(places));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Replaces Qt's own caption, which depends on the translations loaded, with the language of
    // the rest of the page.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    // The Close button has the reject role, so pressing it emits rejected and not accepted. Esc
    // ends the dialog through reject as well.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(620, 560);
    // With the focus on the text, the arrow and page keys scroll the help as soon as it opens.
    text->setFocus();
    dialog.exec();
}

}  // namespace korvana::ui
