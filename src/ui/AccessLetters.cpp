#include "ui/AccessLetters.h"

#include <QSet>

namespace korvana::ui {

namespace {

// Index of the character after a single '&', or -1.
int markerIndex(const QString& caption) {
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i;  // literal ampersand
            continue;
        }
        return i + 1;
    }
    return -1;
}

// Letters are compared without case and without accents, so "O" and "ó" clash
// as they do for the keyboard.
QChar keyOf(QChar c) {
    const QString folded = QString(c).normalized(QString::NormalizationForm_D);
    return folded.isEmpty() ? c.toUpper() : folded[0].toUpper();
}

bool usable(QChar c) { return c.isLetterOrNumber(); }

}  // namespace

QChar accessLetter(const QString& caption) {
    const int i = markerIndex(caption);
    return i < 0 ? QChar() : keyOf(caption[i]);
}

QStringList withAccessLetters(const QStringList& captions) {
    QSet<QChar> taken;
    for (const QString& c : captions) {
        const QChar k = accessLetter(c);
        if (!k.isNull()) taken.insert(k);
    }
    QStringList out;
    out.reserve(captions.size());
    for (const QString& caption : captions) {
        if (markerIndex(caption) >= 0 || caption.isEmpty()) {
            out << caption;
            continue;
        }
        int chosen = -1;
        // First pass: initials of words; second: any letter or digit.
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (int i = 0; i < caption.size(); ++i) {
                const QChar c = caption[i];
                if (!usable(c) || c == u'&') continue;
                const bool initial = i == 0 || !usable(caption[i - 1]);
                if (pass == 0 && !initial) continue;
                if (taken.contains(keyOf(c))) continue;
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            out << caption;
            continue;
        }
        taken.insert(keyOf(caption[chosen]));
        QString marked = caption;
        marked.insert(chosen, u'&');
        out << marked;
    }
    return out;
}

}  // namespace korvana::ui
