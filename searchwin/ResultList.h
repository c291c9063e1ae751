#pragma once

#include "ResultListModel.h"
#include "ResultRows.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

// The three parallel stores of a search window's results: the rows of `ListMain`, the paths
// of `ListHitPathBox` and `HitPositions` (the rows keep each occurrence's length too). Rows are counted at once; the views hear of new
// rows in batches, when the event loop runs and the batch interval has passed, so a search
// with a million hits does not lay the views out a million times.
class ResultList : public QObject
{
    Q_OBJECT

public:
    explicit ResultList(QObject *parent = nullptr);

    // vlngHitLen: the occurrence's 1-based position in its file's text; hitLength: the
    // units it spans (0: not told).
    void append(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine, const QString &vstrPath,
                int hitLength = 0);
    // Empties all three stores; `HitPositions` becomes the single element 0.
    void clear();
    // Shows every stored row in the views now.
    void flush();

    qsizetype count() const { return m_rows.count(); }
    const ResultRows &rows() const { return m_rows; }
    // One element more than there are rows (the last is 0); empty before the first clear.
    const QList<int> &hitPositions() const { return m_hitPositions; }

    ResultListModel *rowModel() { return &m_rowModel; }
    ResultListModel *pathModel() { return &m_pathModel; }

private:
    int batchIntervalMs() const;

    ResultRows m_rows;
    QList<int> m_hitPositions;
    ResultListModel m_rowModel;
    ResultListModel m_pathModel;
    QTimer m_batchTimer;
    // The batch timer runs (asking the timer at every row costs a call).
    bool m_batchDue = false;
    QElapsedTimer m_sinceFlush;
};
