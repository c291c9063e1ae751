#include <QTest>

class tst_RegexMatcher : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(tst_RegexMatcher)
#include "tst_regexmatcher.moc"
