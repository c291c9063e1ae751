#include "SkippedReport.h"

#include "SkippedEntries.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <numeric>

namespace SkippedReport {

QString indicatorText(const SkippedEntries &skipped)
{
    if (skipped.isEmpty())
        return QString();
    return QStringLiteral("%1 not searched").arg(skipped.total());
}

QString summary(const SkippedEntries &skipped)
{
    std::array<int, SkipReasonCount> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return skipped.count(SkipReason(a)) > skipped.count(SkipReason(b));
    });
    QStringList lines;
    for (const int reason : order) {
        const qint64 count = skipped.count(SkipReason(reason));
        if (count > 0)
            lines << QStringLiteral("%1 \u00d7 %2").arg(count).arg(skipReasonText(SkipReason(reason)));
    }
    return lines.join(u'\n');
}

QString listText(const SkippedEntries &skipped)
{
    std::array<QString, SkipReasonCount> reasons;
    qsizetype longest = 0;
    for (int i = 0; i < SkipReasonCount; ++i) {
        reasons[size_t(i)] = skipReasonText(SkipReason(i));
        longest = std::max(longest, reasons[size_t(i)].size());
    }
    QString text;
    text.reserve(qsizetype(skipped.entries().size()) * (longest + 64));
    for (const SkippedEntry &entry : skipped.entries()) {
        text += reasons[size_t(entry.reason)];
        text += u'\t';
        text += entry.path;
        text += u'\n';
    }
    if (skipped.dropped() > 0)
        text += QStringLiteral("\u2026 and %1 more, not listed\n").arg(skipped.dropped());
    return text;
}

void show(QWidget *parent, const SkippedEntries &skipped)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SkippedEntriesDialog"));
    dialog.setWindowTitle(QStringLiteral("Not searched"));
    auto *layout = new QVBoxLayout(&dialog);

    auto *heading = new QLabel(QStringLiteral("The last search did not read %1 of the entries it was asked for:\n%2")
                                   .arg(skipped.total())
                                   .arg(summary(skipped)),
                               &dialog);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(heading);

    auto *list = new QPlainTextEdit(&dialog);
    list->setObjectName(QStringLiteral("SkippedEntriesList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The paths line up after the longest reason.
    qsizetype longest = 0;
    for (int i = 0; i < SkipReasonCount; ++i)
        longest = std::max(longest, skipReasonText(SkipReason(i)).size());
    list->setTabStopDistance(QFontMetrics(list->font()).horizontalAdvance(QString(longest + 2, u'm')));
    const QString text = listText(skipped);
    list->setPlainText(text);
    layout->addWidget(list, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton *copy = buttons->addButton(QStringLiteral("Copy list"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("SkippedEntriesCopy"));
    QObject::connect(copy, &QPushButton::clicked, &dialog, [text] { QApplication::clipboard()->setText(text); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    dialog.resize(720, 420);
    dialog.exec();
}

} // namespace SkippedReport
