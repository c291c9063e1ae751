#include "ProgressCaption.h"

#include <QTest>

namespace {

const QString bar = QStringLiteral(" \uFF5C ");
const QString slash = QStringLiteral(" \uFF0F ");
const QString dash = QStringLiteral(" \u2015 ");
const QString backslash = QStringLiteral(" \uFF3C ");

// The caption after one tick, written out as the window would.
QString ticked(ProgressCaption &caption, const QString &current, int baseLen, int rows)
{
    caption.tick(current, baseLen, rows);
    return caption.text();
}

} // namespace

class tst_ProgressCaption : public QObject
{
    Q_OBJECT

private slots:
    void nextMark_data();
    void nextMark();
    void marksTurnInOrder();
    void turnContinuesFromTheCaption();
    void writtenOutOrNotTheSame();
    void captionShorterThanBase();
};

void tst_ProgressCaption::nextMark_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("vertical line") << QStringLiteral("\uFF5C") << slash;
    QTest::newRow("solidus") << QStringLiteral("\uFF0F") << dash;
    QTest::newRow("horizontal bar") << QStringLiteral("\u2015") << backslash;
    QTest::newRow("reverse solidus") << QStringLiteral("\uFF3C") << bar;
    QTest::newRow("none") << QString() << bar;
    QTest::newRow("ASCII bar is no mark") << QStringLiteral("|") << bar;
    QTest::newRow("other") << QStringLiteral("x") << bar;
}

void tst_ProgressCaption::nextMark()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QCOMPARE(ProgressCaption::nextMark(current), next);
    QCOMPARE(next.at(0), QLatin1Char(' '));
    QCOMPARE(next.at(2), QLatin1Char(' '));
}

void tst_ProgressCaption::marksTurnInOrder()
{
    const QString base = QStringLiteral("KTR - 1");
    ProgressCaption caption;
    QString current = base;
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        caption.tick(current, int(base.size()), i / 2);
        seen << caption.text();
    }
    QCOMPARE(seen, (QStringList{base + bar + "[0]", base + slash + "[0]", base + dash + "[1]",
                                base + backslash + "[1]", base + bar + "[2]"}));
    QVERIFY(caption.isPending());
    QCOMPARE(caption.text().at(base.size() + 1), QChar(0xFF5C));
}

void tst_ProgressCaption::turnContinuesFromTheCaption()
{
    // A caption left by an earlier search: the turn goes on from its mark.
    const QString base = QStringLiteral("KTR - 2");
    ProgressCaption caption;
    QCOMPARE(ticked(caption, base + dash + "[40]", int(base.size()), 0), base + backslash + "[0]");
    caption.drop();
    QCOMPARE(ticked(caption, base + slash + "[7]", int(base.size()), 3), base + dash + "[3]");
}

void tst_ProgressCaption::writtenOutOrNotTheSame()
{
    // Ticking on a pending caption gives what ticking on its written-out text gives.
    const QString base = QStringLiteral("B");
    ProgressCaption held;
    ProgressCaption written;
    QString window = base;
    for (int i = 0; i < 9; ++i) {
        held.tick(base, 1, i);
        written.tick(window, 1, i);
        window = written.text();
        written.drop();
        QCOMPARE(held.text(), window);
    }
}

void tst_ProgressCaption::captionShorterThanBase()
{
    // The caption was replaced by a shorter one: all of it is kept, and the mark is read at
    // the base length, wherever that falls.
    ProgressCaption caption;
    QCOMPARE(ticked(caption, QStringLiteral("ab"), 5, 0), QStringLiteral("ab") + bar + "[0]");
    // "ab ｜ [0]": index 6 holds '0', not a mark, so the turn starts again.
    QCOMPARE(ticked(caption, QString(), 5, 1), QStringLiteral("ab ｜ [0]").left(5) + bar + "[1]");
    QCOMPARE(ticked(caption, QString(), 0, 1), bar + "[1]");
}

QTEST_GUILESS_MAIN(tst_ProgressCaption)
#include "tst_progresscaption.moc"
