// "Arquivo > Importar de outro programa...": the report box before anything
// is written, "Cancelar" writing nothing, "Importar" writing and selecting the
// new category, and the entry refused outside edit mode.
#include <QPlainTextEdit>

#include "backup/Backup.h"
#include "support/Files.h"
#include "ui/ImportDialog.h"
#include "ui/MainWindowSupport.h"

using namespace korvana;
using namespace korvana::testing::mainwindow;

// Runs the import of a snippet file against a library in a test directory and checks both the
// answers and the bytes on disk. For each test init() writes a small VS Code source, which the
// broken-source test then overwrites. Tests that need edit mode check the box and run its click
// handler before importing. The path is importFrom(), the report box answered by a handler set
// beforehand, then either a written category or an untouched banco.db.
class TestImportDialog : public MainWindowFixture {
    Q_OBJECT
    std::string source_;

private slots:
    void init() {
        setUp();
        // Points the user data directory into the test's own directory, so files placed there by
        // the standard variable stay out of the real home. It needs dir_, hence the place after
        // setUp().
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_->file("data")));
        source_ = dir_->file("python.json");
        // The sample has a comment line and trailing commas, which strict JSON forbids, so the
        // reader has to accept the looser form VS Code uses.
        korvana::testing::writeBytes(source_,
                                     "// VS Code\n{\"Print\": {\"prefix\": \"p\", \"body\": [\"print($1)\",],},}\n");
    }
    void cleanup() { tearDown(); }

    void importsAfterTheReportAndSelectsTheNewCategory() {
        auto w = makeWindow();
        w->setChecked(CheckBox::EditMode, true);
        w->form().CheckBox2Click();
        QString report;
        // The handler must be in place before importFrom(), whose result is checked at once and so
        // depends on the box having been answered.
        onNextModal([&](QWidget* box) {
            QCOMPARE(box->objectName(), QString("ImportReport"));
            report = box->findChild<QPlainTextEdit*>("ImportReportText")->toPlainText();
            box->findChild<QPushButton*>("Importar")->click();
        });
        QVERIFY(ui::importFrom(w.get(), w->form(), source_));
        QVERIFY2(report.contains("Formato: VS Code"), qPrintable(report));
        QVERIFY2(report.contains("1 categoria e 1 snippet"), qPrintable(report));
        // A successful import leaves exactly one message, and it has to mention the backup copy.
        QCOMPARE(w->messages.size(), std::size_t(1));
        QVERIFY(w->messages[0].find("Cópia de segurança") != std::string::npos);
        // The category name carries the day of the import, so the expected text is built from
        // today's date rather than written out.
        const std::string name = "VS Code (importado em " + backup::dateText(backup::today()) + ")";
        QVERIFY(w->form().Lista.selectionCount() == 1);
        QCOMPARE(QString::fromStdString(w->form().Lista.selected()->text), QString::fromStdString(name));
        QVERIFY(w->errors.empty());
    }

    void cancelWritesNothing() {
        auto w = makeWindow();
        w->setChecked(CheckBox::EditMode, true);
        w->form().CheckBox2Click();
        // Whole file contents are compared, so a rewrite that changed any byte would be noticed,
        // not just an added record.
        const std::string before = readFile(dir_->file("banco.db"));
        onNextModal([](QWidget* box) { box->findChild<QPushButton*>("Cancelar")->click(); });
        QVERIFY(!ui::importFrom(w.get(), w->form(), source_));
        QCOMPARE(readFile(dir_->file("banco.db")), before);
        QVERIFY(w->messages.empty());
    }

    void outsideEditModeItIsRefused() {
        auto w = makeWindow();
        const std::string before = readFile(dir_->file("banco.db"));
        // No handler is set for a report box: the refusal comes as a plain message, before there
        // is anything to confirm.
        QVERIFY(!ui::importFrom(w.get(), w->form(), source_));
        QCOMPARE(w->messages,
                 std::vector<std::string>{"Para efetuar esta operação é necessário ativar o modo de edição."});
        QCOMPARE(readFile(dir_->file("banco.db")), before);
    }

    void aBrokenSourceIsAnErrorWithNothingWritten() {
        auto w = makeWindow();
        w->setChecked(CheckBox::EditMode, true);
        w->form().CheckBox2Click();
        korvana::testing::writeBytes(source_, "{\n\"a\": {\"body\": \"x\"\n");
        const std::string before = readFile(dir_->file("banco.db"));
        // Going through dispatch() turns the failed import into a false result and one entry in
        // errors, which the next lines read.
        QVERIFY(!w->form().dispatch([&] { ui::importFrom(w.get(), w->form(), source_); }));
        QCOMPARE(w->errors.size(), std::size_t(1));
        QVERIFY2(w->errors[0].find("linha 3") != std::string::npos, w->errors[0].c_str());
        QCOMPARE(readFile(dir_->file("banco.db")), before);
    }
};

QTEST_MAIN(TestImportDialog)
#include "ImportDialogTest.moc"
