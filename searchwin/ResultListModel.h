#pragma once

#include <QAbstractListModel>

class ResultRows;

// One column of the result rows as an append-only list model: the row texts for `ListMain`
// or the paths for `ListHitPathBox`. Rows reach the view in batches: the model announces
// the rows appended to the store since its last `announce()`.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Column { RowText, Path };
    // Of a row text: where its occurrence begins and where its line text begins, as indices
    // into the text that Qt::DisplayRole gives, and the characters of that text the occurrence
    // spans (0 when its length is not known).
    enum Role { HitIndexRole = Qt::UserRole, LineStartRole, HitLengthRole };

    ResultListModel(const ResultRows &rows, Column column, QObject *parent = nullptr);

    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The store the model shows (all rows stored, also those not yet announced).
    const ResultRows &rows() const { return m_rows; }

    // Tells the view about the rows appended since the last call.
    void announce();
    // Brackets an emptying of the store.
    void beginClear();
    void endClear();

    // Line text drawn in a row at most; a longer line shows that much around its occurrence,
    // its cut ends marked by an ellipsis (the store keeps it whole).
    static constexpr qsizetype DrawnLineLength = 2000;

private:
    const ResultRows &m_rows;
    const Column m_column;
    int m_announced = 0;
};
