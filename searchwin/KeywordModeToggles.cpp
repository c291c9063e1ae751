/*
 * Holds one of three keyword modes and makes a combo box's line edit show it. Clicks and shortcuts
 * reach setMode() through toggled(), and callers use it directly; it stores the mode and has
 * show() rebuild checks, icons, tint and placeholder from m_mode. Because show() itself checks and
 * unchecks the actions, m_showing tells toggled() to ignore the signals this causes. Both actions
 * must exist before the first show().
 */
#include "KeywordModeToggles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace {

// `share` of `colour` over `base`.
QColor mixed(const QColor &base, const QColor &colour, double share)
{
    // A weighted average per channel: 0 gives the base, 1 the colour. Share 0.18 of red 0x2e
    // (about 0.18) over white gives 0.82 + 0.03 = 0.85, a pale tint.
    return QColor::fromRgbF(float(base.redF() * (1 - share) + colour.redF() * share),
                            float(base.greenF() * (1 - share) + colour.greenF() * share),
                            float(base.blueF() * (1 - share) + colour.blueF() * share));
}

// A toggle's face: its letters, filled with the mode's colour while it is on; drawn at
// whatever size and pixel ratio it is asked for.
class ToggleFace : public QIconEngine
{
public:
    ToggleFace(const QWidget &box, const QString &letters, const QColor &fill, bool on)
        : m_letters(letters),
          m_fill(fill),
          m_on(on),
          m_font(box.font())
    {
        // The box's own palette carries the tint; the faces keep the colours of an untinted one.
        const QPalette palette = QApplication::palette(&box);
        // Colours are copied here once, so a face already made does not follow a later palette
        // change; the next show() makes new ones.
        m_frame = palette.color(QPalette::Midlight);
        m_text = mixed(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.6);
        m_font.setBold(true);
    }

    // Mode and state are ignored: the look depends on m_on alone, so switching a toggle needs a
    // new face, not another state of the same icon.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside:
        // a 16-pixel rect gives a frame from 0.5 to 15.5.
        const QRectF frame = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_fill);
            painter->drawRoundedRect(frame, 3, 3);
            painter->setPen(Qt::white);
        } else {
            painter->setPen(m_frame);
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(frame, 3, 3);
            painter->setPen(m_text);
        }
        QFont font = m_font;
        // Three quarters of the height, at least 8 pixels: height 16 gives 12, while height 10
        // would give 7 and is raised to 8.
        font.setPixelSize(qMax(8, rect.height() * 3 / 4));
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, m_letters);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined; without this fill the area around the rounded
        // frame would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new ToggleFace(*this); }

private:
    QString m_letters;
    QColor m_fill;
    bool m_on;
    QFont m_font;
    QColor m_frame;
    QColor m_text;
};

QIcon face(const QWidget &box, const QString &letters, const QColor &fill, bool on)
{
    // The icon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new ToggleFace(box, letters, fill, on));
}

// Unlike the letter-case toggle's highlight, and unlike each other.
const QColor wholeWordColour(0x2e, 0x7d, 0x32);
const QColor regexColour(0xc0, 0x5a, 0x00);

} // namespace

// The box must already be editable, since lineEdit() is null otherwise and makeToggle() uses it at
// once. Being a child of the box, this object is destroyed with it.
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
    // The signal toggled also fires for setChecked(), unlike triggered, which is why show() needs
    // its guard.
    connect(toggle, &QAction::toggled, this, [this, toggle](bool on) { toggled(toggle, on); });
    return toggle;
}

void KeywordModeToggles::toggled(QAction *toggle, bool on)
{
    // With whole word on, pressing Alt+R sets the regular expression mode, and show() then
    // unchecks whole word. Without this return that unchecking would arrive here as "off" and set
    // the mode back to plain.
    if (m_showing)
        return;
    if (on)
        setMode(toggle == m_wholeWord ? KeywordMode::WholeWord : KeywordMode::RegularExpression);
    else
        setMode(KeywordMode::Plain);
}

void KeywordModeToggles::setMode(KeywordMode mode)
{
    // The mode is stored first because show() reads it. No signal tells of the change; whoever
    // needs the mode asks mode().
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
        // A default palette sets no colours of its own, so the box inherits its colours again and
        // the tint is gone.
        m_box.setPalette(QPalette());
        editor->setAutoFillBackground(false);
        editor->setPlaceholderText(QString());
        return;
    }
    QPalette palette = m_box.palette();
    // The tint is mixed from the application's base colour, not the box's current one; otherwise
    // going straight from one mode to the other would lay the second tint over the first.
    palette.setColor(QPalette::Base,
                     mixed(QApplication::palette(&m_box).color(QPalette::Base), wholeWord ? wholeWordColour : regexColour,
                           0.18));
    m_box.setPalette(palette);
    // The editor fills itself with the tint too: a style that draws the box natively may
    // leave the box's own palette unused.
    editor->setAutoFillBackground(true);
    editor->setPlaceholderText(wholeWord ? QStringLiteral("whole word") : QStringLiteral("regular expression"));
}
