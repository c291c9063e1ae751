#include "KeywordModeToggles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

// `share` of `colour` over `base`.
QColor mixed(const QColor &base, const QColor &colour, double share)
{
    return QColor::fromRgbF(float(base.redF() * (1 - share) + colour.redF() * share),
                            float(base.greenF() * (1 - share) + colour.greenF() * share),
                            float(base.blueF() * (1 - share) + colour.blueF() * share));
}

// A toggle's face: its letters, filled with the mode's colour while it is on.
QIcon face(const QWidget &box, const QString &letters, const QColor &fill, bool on)
{
    const int side = box.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &box);
    const qreal ratio = box.devicePixelRatioF();
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0.5, 0.5, side - 1.0, side - 1.0);
    // The box's own palette carries the tint; the faces keep the colours of an untinted one.
    const QPalette palette = QApplication::palette(&box);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 3, 3);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(palette.color(QPalette::Midlight));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 3, 3);
        painter.setPen(mixed(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.6));
    }
    QFont font = box.font();
    font.setBold(true);
    font.setPixelSize(qMax(8, side * 3 / 4));
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, letters);
    painter.end();
    return QIcon(pixmap);
}

// Unlike the letter-case toggle's highlight, and unlike each other.
const QColor wholeWordColour(0x2e, 0x7d, 0x32);
const QColor regexColour(0xc0, 0x5a, 0x00);


} // namespace

KeywordModeToggles::KeywordModeToggles(QComboBox &keyWordBox)
    : QObject(&keyWordBox),
      m_box(keyWordBox)
{
    // Each trailing action goes left of those added before: whole word ends up first.
    m_regularExpression =
        makeToggle("ActionRegularExpression", QStringLiteral("Regular expression (Alt+R)"), Qt::Key_R);
    m_wholeWord = makeToggle("ActionWholeWord", QStringLiteral("Whole word (Alt+W)"), Qt::Key_W);
    show();
}

QAction *KeywordModeToggles::makeToggle(const char *name, const QString &toolTip, int key)
{
    auto *toggle = new QAction(this);
    toggle->setObjectName(QLatin1String(name));
    toggle->setCheckable(true);
    toggle->setText(toolTip);
    toggle->setToolTip(toolTip);
    toggle->setShortcut(QKeySequence(Qt::ALT | key));
    toggle->setShortcutContext(Qt::WindowShortcut);
    m_box.lineEdit()->addAction(toggle, QLineEdit::TrailingPosition);
    connect(toggle, &QAction::toggled, this, [this, toggle](bool on) { toggled(toggle, on); });
    return toggle;
}

void KeywordModeToggles::toggled(QAction *toggle, bool on)
{
    if (m_showing)
        return;
    if (on)
        setMode(toggle == m_wholeWord ? KeywordMode::WholeWord : KeywordMode::RegularExpression);
    else
        setMode(KeywordMode::Plain);
}

void KeywordModeToggles::setMode(KeywordMode mode)
{
    m_mode = mode;
    show();
}

void KeywordModeToggles::show()
{
    m_showing = true;
    const bool wholeWord = m_mode == KeywordMode::WholeWord;
    const bool regex = m_mode == KeywordMode::RegularExpression;
    m_wholeWord->setChecked(wholeWord);
    m_regularExpression->setChecked(regex);
    m_showing = false;

    m_wholeWord->setIcon(face(m_box, QStringLiteral("W"), wholeWordColour, wholeWord));
    m_regularExpression->setIcon(face(m_box, QStringLiteral(".*"), regexColour, regex));

    QLineEdit *editor = m_box.lineEdit();
    if (m_mode == KeywordMode::Plain) {
        m_box.setPalette(QPalette());
        editor->setAutoFillBackground(false);
        editor->setPlaceholderText(QString());
        return;
    }
    QPalette palette = m_box.palette();
    palette.setColor(QPalette::Base,
                     mixed(QApplication::palette(&m_box).color(QPalette::Base), wholeWord ? wholeWordColour : regexColour,
                           0.18));
    m_box.setPalette(palette);
    // The editor fills itself with the tint too: a style that draws the box natively may
    // leave the box's own palette unused.
    editor->setAutoFillBackground(true);
    editor->setPlaceholderText(wholeWord ? QStringLiteral("whole word") : QStringLiteral("regular expression"));
}
