// The window's construction and start. Its layout, its commands and its
// Platform operations each live in a MainWindow*.cpp of their own.
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QFont>
#include <QMenuBar>
#include <QSplitter>

#include "ui/Accessibility.h"
#include "ui/TreeView.h"

namespace korvana::ui {

QString MainWindow::defaultConfigPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
}

MainWindow::MainWindow(const QString& configPath, QWidget* parent) : QMainWindow(parent) {
    // The design fonts are Windows faces; point them at their metric twins.
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});

    installAccessibility();

    const QString path = configPath.isEmpty() ? defaultConfigPath() : configPath;
    form_ = std::make_unique<TForm1>(*this, path.toStdString());

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvana v1.0"));
    buildControls();
    buildMenus();
    connectControls();
    setTabOrderChain();
    buildTrashCommands();

    setMinimumSize(kMinWidth, kMinHeight);
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    splitter1_->setSizes({153, 370});
    splitter2_->setSizes({195, 106});
    lista_->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::create() {
    run([this] { form_->FormCreate(); });
}

void MainWindow::showAsConfigured() {
    if (isMaximized())
        showMaximized();
    else
        show();
}

}  // namespace korvana::ui
