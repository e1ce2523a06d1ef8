/*
 * Makes visible QMenu windows reachable from the application's accessible object, and passes the
 * window's own events to an observer and then to Qt. installAccessibility registers a factory;
 * when Qt asks it for the application's interface, it returns a subclass that adds the menus after
 * Qt's own children. The menu list is built anew for each query, so an index holds only until a
 * menu opens or closes.
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace korvana::ui {

namespace {

// The application's accessible object with the open popup menus as its last
// children. A menu already names the application as its parent.
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }

    QAccessibleInterface* child(int index) const override {
        // With 2 children of Qt's own and one open menu, index 2 becomes open[0] and index 3 gives
        // null.
        const int own = QAccessibleApplication::childCount();
        if (index < own) return QAccessibleApplication::child(index);
        const QList<QWidget*> open = popups();
        return index - own < open.size() ? QAccessible::queryAccessibleInterface(open[index - own]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleApplication::indexOfChild(child);
        if (own >= 0 || !child) return own;
        const int i = int(popups().indexOf(child->object()));
        return i < 0 ? -1 : QAccessibleApplication::childCount() + i;
    }

private:
    static QList<QWidget*> popups() {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible()) out.append(w);
        return out;
    }
};

QAccessibleInterface* applicationFactory(const QString& className, QObject* object) {
    // Qt tries an object's class names from the most derived upwards, so the factory answers to
    // that first one; null leaves other objects to the other factories.
    if (object && object == qApp && className == QLatin1String(qApp->metaObject()->className()))
        return new ApplicationWithPopups;
    return nullptr;
}

std::function<void(QAccessibleEvent*)>& observer() {
    static std::function<void(QAccessibleEvent*)> o;
    return o;
}

}  // namespace

void sendAccessibleEvent(QAccessibleEvent* event) {
    if (observer()) observer()(event);
    QAccessible::updateAccessibility(event);
}

void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> o) { observer() = std::move(o); }

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(applicationFactory);
}

}  // namespace korvana::ui
