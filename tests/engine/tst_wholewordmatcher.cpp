#include <QTest>

class tst_WholeWordMatcher : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(tst_WholeWordMatcher)
#include "tst_wholewordmatcher.moc"
