#pragma once

#include <QString>

// The caption of a search window while it shows progress: the base caption, a turning mark
// " ｜ ", " ／ ", " ― ", " ＼ " and the row count in brackets. A search ticks it once per
// walked entry and once per hit, millions of times; the caption is therefore held as its
// parts and written out only when it is read.
class ProgressCaption
{
public:
    // One step: from the caption as it reads now, keep its first `baseLen` characters, turn
    // the mark found at index baseLen + 1 and show `rowCount`. The caption as it reads now
    // is the pending one while ticks are pending (`current` is then not read), else `current`.
    void tick(const QString &current, int baseLen, qsizetype rowCount)
    {
        // While ticks are pending and the base is whole, the mark of the caption is the
        // pending mark: turn it (the common case, once per event of a search).
        if (m_pending && m_base.size() == baseLen) {
            m_mark = (m_mark + 1) % MarkCount;
            m_count = rowCount;
            return;
        }
        restart(current, baseLen, rowCount);
    }

    // True while a ticked caption has not been written to the window yet.
    bool isPending() const { return m_pending; }
    // The caption that the ticks made.
    QString text() const;
    // Drawings come at most every few milliseconds, and the ticks between two of them may be
    // a whole number of turns. A drawing waits (a tick or three) until the mark is the one
    // after the mark drawn last, so the drawn mark turns at every drawing.
    bool turnedOnFromDrawn() const { return m_mark == (m_drawnMark + 1) % MarkCount; }
    // The pending caption is drawn now.
    void drawn() { m_drawnMark = m_mark; }
    // Forgets the ticks (the caption was written out, or replaced from outside).
    void drop() { m_pending = false; }

    // The mark text that follows the one whose mark character is `current` (empty: none).
    static QString nextMark(QStringView current);

private:
    static constexpr int MarkCount = 4;
    // A tick that reads the mark from the caption as it stands.
    void restart(const QString &current, int baseLen, qsizetype rowCount);
    QString compose(int mark) const;

    bool m_pending = false;
    QString m_base;
    int m_mark = 0;
    qsizetype m_count = 0;
    // The mark drawn last; the first drawing shows the first mark.
    int m_drawnMark = MarkCount - 1;
};
