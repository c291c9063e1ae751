#include "ResultListModel.h"

#include "NativePath.h"
#include "ResultRows.h"

#include <algorithm>
#include <limits>

ResultListModel::ResultListModel(const ResultRows &rows, Column column, QObject *parent)
    : QAbstractListModel(parent), m_rows(rows), m_column(column)
{
}

QModelIndex ResultListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || row >= m_announced || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_announced)
        return {};
    // A path is shown in its display form (a name that is not UTF-8 with its bytes escaped);
    // the store keeps the path itself, which is what opens the file.
    if (role == Qt::DisplayRole) {
        if (m_column == Column::Path)
            return NativePath::display(m_rows.path(index.row()));
        return m_rows.rowText(index.row(), DrawnLineLength);
    }
    if ((role == HitIndexRole || role == LineStartRole || role == HitLengthRole) && m_column == Column::RowText) {
        qsizetype hit = 0;
        qsizetype lineStart = 0;
        qsizetype hitEnd = 0;
        m_rows.rowText(index.row(), DrawnLineLength, &hit, &lineStart, &hitEnd);
        if (role == HitLengthRole)
            return qlonglong(std::max<qsizetype>(0, hitEnd - hit));
        return qlonglong(role == HitIndexRole ? hit : lineStart);
    }
    if (role == Qt::ToolTipRole && m_column == Column::Path)
        return NativePath::display(m_rows.path(index.row()));
    return {};
}

void ResultListModel::announce()
{
    // Qt's views count rows in int; the store may hold more, which then stay unlisted.
    const qsizetype stored = qMin<qsizetype>(m_rows.count(), std::numeric_limits<int>::max());
    if (stored <= m_announced)
        return;
    beginInsertRows(QModelIndex(), m_announced, int(stored) - 1);
    m_announced = int(stored);
    endInsertRows();
}

void ResultListModel::beginClear()
{
    beginResetModel();
}

void ResultListModel::endClear()
{
    m_announced = 0;
    endResetModel();
}
