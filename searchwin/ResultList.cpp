#include "ResultList.h"

#include <algorithm>

ResultList::ResultList(QObject *parent)
    : QObject(parent),
      m_rowModel(m_rows, ResultListModel::Column::RowText),
      m_pathModel(m_rows, ResultListModel::Column::Path)
{
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &ResultList::flush);
    m_sinceFlush.start();
}

void ResultList::append(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine, const QString &vstrPath,
                        int hitLength)
{
    m_rows.append(vlngSelY, vlngSelX, vstrHitLine, vstrPath, hitLength);
    // The new row's position replaces the trailing 0, and a new 0 follows it.
    if (m_hitPositions.isEmpty())
        m_hitPositions.append(0); // appended to before the first clearing
    m_hitPositions.back() = vlngHitLen;
    m_hitPositions.append(0);

    if (!m_batchDue) {
        m_batchDue = true;
        m_batchTimer.start(std::max(0, batchIntervalMs() - int(m_sinceFlush.elapsed())));
    }
}

void ResultList::clear()
{
    m_batchTimer.stop();
    m_batchDue = false;
    m_rowModel.beginClear();
    m_pathModel.beginClear();
    m_rows.clear();
    m_hitPositions = QList<int>{0};
    m_pathModel.endClear();
    m_rowModel.endClear();
    m_sinceFlush.start();
}

void ResultList::flush()
{
    m_batchTimer.stop();
    m_batchDue = false;
    m_pathModel.announce();
    m_rowModel.announce();
    m_sinceFlush.start();
}

int ResultList::batchIntervalMs() const
{
    // A list view lays all its rows out again after an insertion: the longer the list, the
    // rarer the batches, so that work stays a small share of the search.
    return int(std::clamp<qsizetype>(m_rows.count() / 10000, 15, 250));
}
