#pragma once

#include <QStringView>

#include <vector>

// Where an edited text differs from the text it was made from, as ranges of UTF-16 units with
// equal text between them. Found by the common start and end of the texts, then a line diff
// (Myers, over line hashes) of what lies between, then the common start and end of each block of
// changed lines, so that separate edits each keep the text between them equal. The work grows
// with the length of the texts times the number of changed lines; past a fixed budget what lies
// between the common start and end becomes one change.
class TextSpanDiff
{
public:
    struct Change
    {
        qsizetype originalStart = 0, originalEnd = 0; // [start, end) of the original
        qsizetype editedStart = 0, editedEnd = 0;     // [start, end) of the edited text
    };

    // wholeLines: each change starts at a line start of both texts and ends at one (or at the
    // end of the text). A line ends after LF, after CR LF and after a CR alone.
    explicit TextSpanDiff(QStringView original, QStringView edited, bool wholeLines);

    // The changes in order; none when the texts are equal.
    std::vector<Change> changes() const;

private:
    // Appends the changed blocks of lines between the common start and end (in units); false
    // when the budget ran out first.
    bool diffLines(std::vector<Change> &out) const;
    // Narrows a block to the units that differ (unless whole lines are kept) and appends it.
    void addChange(std::vector<Change> &out, Change change) const;

    QStringView m_original;
    QStringView m_edited;
    bool m_wholeLines;
    qsizetype m_prefix = 0; // length of the common start
    qsizetype m_suffix = 0; // length of the common end, apart from the common start
};
