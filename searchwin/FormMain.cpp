/*
 * Runs the search window: the button or Enter leads to Run, which checks the input, stores it in
 * the histories and hands it to the engine. The engine's Run call lasts as long as the search, and
 * meanwhile hits arrive in CKTR_ListProcess and progress in CKTR_Processing. Hits go to Results,
 * progress to a caption that a timer writes out in intervals. Since the user can stop, close or
 * delete the window during that call, the run depth, the ignore flag and the held-back deletion
 * keep the outer Run valid until it returns.
 */
#include "FormMain.h"

#include "AddHistory.h"
#include "ClassKTR.h"
#include "EnterKey.h"
#include "KeywordModeToggles.h"
#include "Messages.h"
#include "ProgressCaption.h"
#include "ResultList.h"
#include "ResultRowActions.h"
#include "RootFolderDrop.h"
#include "SearchControls.h"
#include "SearchWindowLayout.h"
#include "ShellOpen.h"
#include "Twips.h"
#include "WildCardMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// These captions are also the state of the button: CommandRun_Click and ComboKeyWord_Return
// compare its text with them to tell a start from a stop.
const QString captionSearch = QStringLiteral("検索");
const QString captionStop = QStringLiteral("中止");

// The progress caption is written to the window at most this often.
constexpr int captionIntervalMs = 10;

FormMain::HitOpener &hitOpener()
{
    // One opener serves every window; it is empty until setHitOpener is called.
    static FormMain::HitOpener opener;
    return opener;
}

// The selected row; of several selected rows the current one (else the first).
int selectedRow(const QListView &list)
{
    const QItemSelectionModel *selection = list.selectionModel();
    if (!selection)
        return -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    // The order of the selected indexes is not fixed, so the smallest row is looked for: 7, 3 and
    // 5 give 3.
    const QModelIndexList rows = selection->selectedIndexes();
    if (rows.isEmpty())
        return -1;
    return std::min_element(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
               return a.row() < b.row();
           })->row();
}

void selectRow(QListView &list, int row)
{
    const QModelIndex index = list.model()->index(row, 0);
    // A row of -1, which selectedRow gives for no selection, makes an invalid index, so this list
    // loses its selection too.
    if (!index.isValid()) {
        list.selectionModel()->clear();
        return;
    }
    list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list.scrollTo(index);
}

} // namespace

FormMain::FormMain(QWidget *parent)
    : QWidget(parent, Qt::Window),
      ui(std::make_unique<SearchControls>(this)),
      Results(std::make_unique<ResultList>()),
      Progress(std::make_unique<ProgressCaption>())
{
    CKTR = new ClassKTR(this);
    CKTR->setObjectName(QStringLiteral("CKTR"));
    CKTR->setDirectReceiver(this);

    KeywordModes = new KeywordModeToggles(*ui->ComboKeyWord);

    ui->ListMain->setModel(Results->rowModel());
    ui->ListHitPathBox->setModel(Results->pathModel());

    connect(ui->CommandRun, &QPushButton::clicked, this, &FormMain::CommandRun_Click);
    connect(ui->CommandClear, &QPushButton::clicked, this, &FormMain::Clear);
    connect(ui->CommandPathView, &QPushButton::clicked, this, &FormMain::CommandPathView_Click);
    connect(ui->CommandWildCardOption, &QPushButton::clicked, this, &FormMain::CommandWildCardOption_Click);
    connect(ui->mnuWildCardOption, &QMenu::triggered, this,
            [this](QAction *item) { mnuWildCardOptionList_Click(item->data().toInt()); });
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would not see this list's changes.
    connect(ui->ListMain->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FormMain::ListMain_Click);
    connect(ui->ListMain, &QListView::doubleClicked, this, &FormMain::ListMain_DblClick);
    connect(ui->ComboKeyWord, &QComboBox::activated, this, &FormMain::ComboKeyWord_Activated);
    // Not returnPressed: the combo box hands an Enter its line edit ignored back to it, which
    // then tells it a second time.
    ui->ComboKeyWord->lineEdit()->installEventFilter(new EnterKeyFilter(ui->ComboKeyWord->lineEdit(),
                                                                        [this] { ComboKeyWord_Return(); }));

    RowActions = new ResultRowActions(*this, *ui->ListMain, *ui->ListHitPathBox, *Results,
                                      [this] { ListMain_DblClick(); },
                                      [this]() -> const SkippedEntries & { return CKTR->skipped(); });
    new RootFolderDrop(*ui->ComboPathBox);

    m_CaptionTimer = new QTimer(this);
    m_CaptionTimer->setSingleShot(true);
    m_CaptionTimer->setInterval(captionIntervalMs);
    connect(m_CaptionTimer, &QTimer::timeout, this, [this] { pushCaption(false); });

    // A twip is 1/1440 inch, so at 96 dpi this is 529 by 392 pixels.
    resize(Twips::toPixelsX(this, 7935), Twips::toPixelsY(this, 5880));
}

// A deleted child leaves its parent's list of children, so QWidget's destructor does not delete
// these objects a second time.
FormMain::~FormMain()
{
    // The engine goes first, so that none of its events reaches a window half torn down.
    delete std::exchange(CKTR, nullptr);
    // The views go before the result stores they show.
    delete ui->ListMain;
    delete ui->ListHitPathBox;
}

QString FormMain::Path() const
{
    return ui->ComboPathBox->currentText();
}

void FormMain::setPath(const QString &path)
{
    ui->ComboPathBox->setEditText(path);
}

QString FormMain::WildCard() const
{
    return ui->ComboWildCard->currentText();
}

void FormMain::setWildCard(const QString &pattern)
{
    ui->ComboWildCard->setEditText(pattern);
}

QString FormMain::KeyWord() const
{
    return ui->ComboKeyWord->currentText();
}

void FormMain::setKeyWord(const QString &keyWord)
{
    ui->ComboKeyWord->setEditText(keyWord);
}

bool FormMain::TextCompare() const
{
    // The box holds the opposite of this value: ticked means false. The setter turns it round in
    // the same way.
    return !ui->CheckCompare->isChecked();
}

void FormMain::setTextCompare(bool value)
{
    ui->CheckCompare->setChecked(!value);
}

bool FormMain::Cancel() const
{
    return CKTR->Cancel();
}

void FormMain::setCancel(bool cancel)
{
    CKTR->setCancel(cancel);
}

KeywordMode FormMain::keywordMode() const
{
    return KeywordModes->mode();
}

void FormMain::setKeywordMode(KeywordMode mode)
{
    KeywordModes->setMode(mode);
}

void FormMain::ComboKeyWord_Activated(int index)
{
    // The activated signal comes only from the user's choice, so the index change AddHistory makes
    // during Run does not touch the mode.
    setKeywordMode(Module1::historyMode(*ui->ComboKeyWord, index));
}

void FormMain::ComboKeyWord_Return()
{
    // Enter only starts a search; while the button shows the stop caption it does nothing.
    if (ui->CommandRun->text() == captionSearch)
        CommandRun_Click();
}

void FormMain::setHitOpener(HitOpener opener)
{
    hitOpener() = std::move(opener);
}

bool FormMain::rootPathPasses(const QString &path) const
{
#ifdef _WIN32
    // Only the form is tested, not whether the folder exists: "C:\Data" and "\\server\share" pass,
    // "C:" and "Data" do not. For a text too short, mid returns what there is and the comparison
    // fails.
    return path.mid(1, 2) == QLatin1String(":\\") || path.startsWith(QLatin1String("\\\\"));
#else
    return path.startsWith(QLatin1Char('/'));
#endif
}

void FormMain::Run(bool vblnValue)
{
    // A stop only raises the cancel flag, turns the button back and writes out what is pending.
    // The Run that started the search is still on the stack and finishes when the engine returns.
    CKTR->setCancel(!vblnValue);
    RunCaptionSwitch(vblnValue);
    if (!vblnValue) {
        flushProgress();
        return;
    }

    if (Path().isEmpty()) {
        Messages::inform(QStringLiteral("Specify a Pass!"));
        RunCaptionSwitch(false);
        return;
    }
    if (!rootPathPasses(Path())) {
        Messages::inform(QStringLiteral("A Pass is wrong!"));
        RunCaptionSwitch(false);
        return;
    }
    if (WildCard().isEmpty())
        setWildCard(QStringLiteral("*.*"));
    if (KeyWord().isEmpty()) {
        Messages::inform(QStringLiteral("Specify a KeyWord!"));
        RunCaptionSwitch(false);
        return;
    }
    const int compare = TextCompare() ? 1 : 0;
    // Tested before the histories and Clear, so a refused keyword leaves the earlier results on
    // show.
    if (refuseInvalidKeyWord(compare)) {
        RunCaptionSwitch(false);
        return;
    }
    // Measured once, at the first search, before any progress has been added to the title; 0 means
    // not yet measured.
    if (m_CaptionBaseLen == 0)
        m_CaptionBaseLen = int(WindowTitle().size());

    // Only input that passed the checks above gets this far, so refused values do not enter the
    // histories.
    Module1::AddHistory(*ui->ComboPathBox);
    Module1::AddHistory(*ui->ComboWildCard);
    Module1::AddHistory(*ui->ComboKeyWord, keywordMode());
    Clear();

    CKTR->setPath(Path());
    CKTR->setWildCard(WildCard());
    CKTR->setKeyWord(KeyWord());
    CKTR->setCompare(compare);
    CKTR->setKeywordMode(keywordMode());
    // closeEvent sets this flag; a new search in the same window must have its hits and progress
    // accepted again.
    m_IgnoreEngine = false;

    ++m_RunDepth;
    // A handler may delete the window while the engine runs. Then no member may be touched, not
    // even m_RunDepth, so this local pointer is asked first.
    const QPointer<FormMain> alive(this);
    const int result = CKTR->Run();
    if (!alive)
        return; // deleted outright by a handler during the search
    --m_RunDepth;
    flushProgress();

    // A window closed during its search is gone for the user: its stop is not reported, and
    // no box keeps the program alive after its last window.
    if (result == -1 && !m_IgnoreEngine)
        Messages::inform(QStringLiteral("Compulsory completion or An error by the value which made a mistake."));
    if (!m_IgnoreEngine) {
        RowActions->searchEnded();
        tellAbandonedLines();
    }
    // A stop shows the start caption at once, so a second Run may begin inside the first. The
    // inner one ends at depth 1 and leaves the deletion to the outer one.
    if (m_RunDepth == 0 && std::exchange(m_DeleteWhenIdle, false)) {
        // Qt takes one deferred deletion per object; the one held back above is spent, so
        // the deletion comes from the application object once the event loop runs.
        QTimer::singleShot(0, qApp, [window = QPointer<FormMain>(this)] { delete window.data(); });
    }
}

bool FormMain::refuseInvalidKeyWord(int compare)
{
    const QString keyWord = KeyWord();
    const std::optional<KeywordProblem> problem =
        SearchKey::problemWith(keyWord, compareModeOf(compare), keywordMode());
    if (!problem)
        return false;
    // A position outside the keyword is brought to its nearest end. The message counts from 1, the
    // cursor from 0: for "a(" a position of 5 becomes 2, told as character 3, with the cursor at
    // the end.
    const qsizetype position = std::clamp<qsizetype>(problem->position, 0, keyWord.size());
    Messages::inform(QStringLiteral("The regular expression is not valid at character %1: %2")
                         .arg(QString::number(position + 1), problem->message));
    QLineEdit *editor = ui->ComboKeyWord->lineEdit();
    editor->setFocus(Qt::OtherFocusReason);
    editor->setCursorPosition(int(position));
    return true;
}

void FormMain::tellAbandonedLines()
{
    // Nothing is said when no line was given up.
    const qint64 lines = CKTR->abandonedLines();
    if (lines <= 0)
        return;
    Messages::inform(lines == 1 ? QStringLiteral("The regular expression needed too much work on 1 line; that line was "
                                                 "not searched completely.")
                                : QStringLiteral("The regular expression needed too much work on %1 lines; those lines "
                                                 "were not searched completely.")
                                      .arg(lines));
}

void FormMain::RunCaptionSwitch(bool vblnValue)
{
    ui->CommandRun->setText(vblnValue ? captionStop : captionSearch);
}

void FormMain::CommandRun_Click()
{
    const QString caption = ui->CommandRun->text();
    if (caption == captionSearch)
        Run(true);
    else if (caption == captionStop)
        Run(false);
}

void FormMain::CKTR_ListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                                const QString &vstrPath, bool &rblnCancel)
{
    Q_UNUSED(rblnCancel);
    if (m_IgnoreEngine)
        return;
    // An empty path carries no hit but ends the search: Run(false) turns the button back and
    // flushes the rows.
    if (vstrPath.isEmpty()) {
        Run(false);
        return;
    }
    Results->append(vlngSelY, vlngSelX, vlngHitLen, vstrHitLine, vstrPath, CKTR->HitLength());
}

void FormMain::CKTR_Processing()
{
    if (m_IgnoreEngine)
        return;
    // While a ticked caption is pending the window's own title is stale and not read; the
    // timer that writes it out runs from the first pending tick on.
    if (Progress->isPending()) {
        // Only the count matters here, so an empty title is passed.
        Progress->tick(QString(), m_CaptionBaseLen, Results->count());
        // The timer has already fired but the mark was not right, so each tick tries the writing
        // again.
        if (m_PushWhenTurned)
            pushCaption(false);
        return;
    }
    Progress->tick(windowTitle(), m_CaptionBaseLen, Results->count());
    if (!m_CaptionTimer->isActive())
        m_CaptionTimer->start();
}

QString FormMain::WindowTitle() const
{
    // Gives the newest caption even when the window does not show it yet.
    return Progress->isPending() ? Progress->text() : windowTitle();
}

void FormMain::pushCaption(bool always)
{
    m_CaptionTimer->stop();
    m_PushWhenTurned = false;
    if (!Progress->isPending())
        return;
    // Due, but its mark is not the one after the mark shown: it is written at the tick that
    // turns it there, so that the mark shown moves at every writing.
    if (!always && !Progress->turnedOnFromDrawn()) {
        m_PushWhenTurned = true;
        return;
    }
    // setWindowTitle calls changeEvent before it returns; without this flag that would drop the
    // progress before drawn() has noted it.
    m_PushingCaption = true;
    setWindowTitle(Progress->text());
    m_PushingCaption = false;
    Progress->drawn();
    Progress->drop();
}

void FormMain::flushProgress()
{
    // At an end or a stop no later tick may come, so the caption is written whatever its mark.
    Results->flush();
    pushCaption(true);
}

void FormMain::changeEvent(QEvent *event)
{
    // A caption set from outside replaces any progress not yet written.
    if (event->type() == QEvent::WindowTitleChange && !m_PushingCaption)
        Progress->drop();
    QWidget::changeEvent(event);
}

qsizetype FormMain::ListMainCount() const
{
    return Results->count();
}

QString FormMain::ListMainText(qsizetype row) const
{
    return Results->rows().rowText(row);
}

QString FormMain::ListHitPathText(qsizetype row) const
{
    return Results->rows().path(row);
}

const QList<int> &FormMain::HitPositions() const
{
    return Results->hitPositions();
}

void FormMain::Clear()
{
    Results->clear();
    RowActions->cleared();
}

void FormMain::ListMain_Click()
{
    Results->flush();
    // With unequal row counts the same row number need not mean the same hit, so nothing is
    // selected.
    if (ui->ListHitPathBox->model()->rowCount() != ui->ListMain->model()->rowCount())
        return;
    selectRow(*ui->ListHitPathBox, selectedRow(*ui->ListMain));
}

void FormMain::ListMain_DblClick()
{
    Results->flush();
    if (ui->ListHitPathBox->model()->rowCount() != ui->ListMain->model()->rowCount())
        return;
    // The row is taken from the path list, which ListMain_Click keeps in step with the main list.
    const int row = selectedRow(*ui->ListHitPathBox);
    if (row < 0 || row >= Results->count() || row >= HitPositions().size() || !hitOpener())
        return;
    hitOpener()(*this, Results->rows().path(row), HitPositions().at(row), Results->rows().hitLength(row));
}

void FormMain::CommandPathView_Click()
{
    Module1::ShellOpen(ui->ComboPathBox->currentText(), QString());
}

void FormMain::CommandWildCardOption_Click()
{
    ui->mnuWildCardOption->popup(QCursor::pos());
}

void FormMain::mnuWildCardOptionList_Click(int index)
{
    // The chosen entry is added to the pattern, not put in its place.
    setWildCard(WildCard() + WildCardMenu::caption(index));
}

void FormMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Made at the first resize and kept for the later ones.
    if (!Layout)
        Layout = std::make_unique<SearchWindowLayout>();
    Layout->Resize(*this, *ui);
}

void FormMain::closeEvent(QCloseEvent *event)
{
    // Stopping comes before ignoring, so hits already received are still flushed; whatever the
    // engine sends afterwards is dropped.
    Run(false);
    m_IgnoreEngine = true;
    event->accept();
}

bool FormMain::event(QEvent *event)
{
    // The search of this window is still on the stack: delete once it has returned.
    if (event->type() == QEvent::DeferredDelete && m_RunDepth > 0) {
        // Only deleteLater comes through here; a direct delete sends no such event and is caught
        // by the pointer in Run.
        m_DeleteWhenIdle = true;
        return true;
    }
    return QWidget::event(event);
}
