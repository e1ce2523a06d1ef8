/*
 * Carries out an import in steps: importFromOtherProgram asks for a file or a folder, and
 * importFrom reads it, shows the report, writes and has the form show the new category. One
 * Prepared value links the steps: the reading fills it, the report lists it and the writing
 * receives it, so the user decides on the same data that is written. Reading and writing both go
 * through inBackground, which holds the caller in a local event loop until the worker is done.
 */
#include "ui/ImportDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <thread>

#include "backup/Backup.h"
#include "form/Form.h"
#include "importers/Import.h"
#include "text/Terminal.h"

namespace korvana::ui {

namespace {

const char* const kCaption = "Importar de outro programa";

// Runs work on a thread of its own while `box` shows; the window's events go
// on meanwhile. Rethrows what work threw.
void inBackground(QProgressDialog& box, const std::function<void()>& work) {
    // Written by the worker and read after join(), so it needs no lock. An exception that left the
    // thread's function would end the program, hence the detour.
    std::exception_ptr error;
    box.setValue(0);  // shows it once the work has taken its minimum duration
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, so that work which ends before loop.exec() has begun still stops the loop; a
        // direct quit() at that moment would be lost.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker holds references to loop, error and work, so it has to be finished before they go
    // out of scope.
    worker.join();
    if (error) std::rethrow_exception(error);
}

void setUpProgress(QProgressDialog& box, const QString& text) {
    box.setObjectName(QStringLiteral("ImportProgress"));
    box.setWindowTitle(QString::fromUtf8(kCaption));
    box.setLabelText(text);
    box.setCancelButton(nullptr);  // a transaction half written is not a state to stop in
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(300);
    // An empty range shows a busy bar. It stays so while reading, and while writing until a
    // progress report sets a maximum.
    box.setRange(0, 0);
}

// The report in a box: true for "Importar".
bool confirmReport(QWidget* window, const importers::Prepared& prepared, const std::string& library) {
    QDialog box(window);
    box.setObjectName(QStringLiteral("ImportReport"));
    box.setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(&box);
    auto* intro = new QLabel(
        QString::fromStdString("O que será importado para " + inQuotes(library) + ", numa nova categoria no topo:"),
        &box);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* text = new QPlainTextEdit(&box);
    text->setObjectName(QStringLiteral("ImportReportText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    std::string report;
    for (const std::string& line : importers::reportLines(prepared)) report += escapeControls(line) + "\n";
    text->setPlainText(QString::fromStdString(report));
    text->setMinimumSize(560, 260);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* go = buttons->addButton(QStringLiteral("Importar"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("Importar"));
    QPushButton* stop = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    stop->setObjectName(QStringLiteral("Cancelar"));
    go->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the box or pressing Esc counts as Cancelar.
    return box.exec() == QDialog::Accepted;
}

}  // namespace

bool importFrom(QWidget* window, TForm1& form, const std::string& source) {
    if (!form.ImportarPermitido()) return false;
    const std::string library = form.Table1.path();
    importers::Prepared prepared;
    {
        // The block removes this progress box before the report opens, also when the reading
        // throws.
        QProgressDialog box(window);
        setUpProgress(box, QStringLiteral("Lendo a origem..."));
        inBackground(box, [&] { prepared = importers::prepare(source, std::nullopt); });
    }
    if (!confirmReport(window, prepared, library)) return false;
    importers::Written written;
    {
        QProgressDialog box(window);
        setUpProgress(box, QStringLiteral("Copiando a biblioteca e gravando os itens importados..."));
        QProgressDialog* shown = &box;
        inBackground(box, [&] {
            written = importers::write(prepared, library, backup::dateText(backup::today()),
                                       [shown](std::size_t done, std::size_t total) {
                                           // Widgets belong to the window's thread, so the numbers
                                           // are posted to the box instead of being set from the
                                           // worker. Calls still waiting when the box is destroyed
                                           // are dropped, as it is their receiver.
                                           QMetaObject::invokeMethod(
                                               shown,
                                               [shown, done, total] {
                                                   shown->setMaximum(int(std::min<std::size_t>(total, 1 << 30)));
                                                   shown->setValue(int(std::min(done, total)));
                                               },
                                               Qt::QueuedConnection);
                                       });
        });
    }
    form.ui().showMessage(
        "Importado: " + importers::contents(prepared.plan) + ", na nova categoria " + inQuotes(written.category) +
        ".\nCópia de segurança da biblioteca, antes da importação: " + inQuotes(written.backup) + ".");
    form.MostraImportado(written.categoryId);
    return true;
}

void importFromOtherProgram(QWidget* window, TForm1& form) {
    // Asked before the user picks anything; importFrom asks again because it can also be called
    // directly with a source.
    if (!form.ImportarPermitido()) return;
    QMessageBox ask(window);
    ask.setWindowTitle(QString::fromUtf8(kCaption));
    ask.setText(QStringLiteral(
        "A origem é um arquivo (do VS Code, CherryTree, massCode, pet ou SnippetsLab) ou uma pasta (os snippets "
        "do VS Code, a pasta do massCode ou uma pasta qualquer de arquivos)?"));
    QPushButton* file = ask.addButton(QStringLiteral("Arquivo..."), QMessageBox::AcceptRole);
    QPushButton* folder = ask.addButton(QStringLiteral("Pasta..."), QMessageBox::AcceptRole);
    ask.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    ask.exec();
    QString chosen;
    if (ask.clickedButton() == file)
        chosen = QFileDialog::getOpenFileName(window, QString::fromUtf8(kCaption));
    else if (ask.clickedButton() == folder)
        chosen = QFileDialog::getExistingDirectory(window, QString::fromUtf8(kCaption));
    // Empty after Cancelar and equally after a file dialog closed without a choice.
    if (chosen.isEmpty()) return;
    importFrom(window, form, chosen.toStdString());
}

}  // namespace korvana::ui
