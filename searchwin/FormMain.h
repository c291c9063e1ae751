#pragma once

#include "EngineEvents.h"
#include "KeywordMode.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ClassKTR;
class KeywordModeToggles;
class ResultList;
class ResultRowActions;
class SearchControls;
class SearchWindowLayout;
class ProgressCaption;

// The search window: root path, wildcard, keyword and letter-case toggle, a search/stop
// button, and the result list with the path of each result beside it.
//
// Run(true) returns only when the walk is over; every handler of every window runs nested
// inside it. Delete a window with deleteLater() (or Qt::WA_DeleteOnClose): a deletion that
// arrives while the window's own search is still on the stack waits until that call returns.
class FormMain : public QWidget, private EngineEvents
{
    Q_OBJECT

public:
    explicit FormMain(QWidget *parent = nullptr);
    ~FormMain() override;

    QString Path() const;
    void setPath(const QString &path);
    QString WildCard() const;
    void setWildCard(const QString &pattern);
    QString KeyWord() const;
    void setKeyWord(const QString &keyWord);
    // true: letter case does not count (the toggle is released).
    bool TextCompare() const;
    void setTextCompare(bool value);
    bool Cancel() const;
    void setCancel(bool cancel);
    // Plain text (the default), whole word or regular expression: the toggles in the keyword
    // box. A search passes it to the engine, and the keyword history keeps it per item.
    KeywordMode keywordMode() const;
    void setKeywordMode(KeywordMode mode);

    // true starts a search with the window's inputs (returns when it is over), false stops it.
    void Run(bool vblnValue);
    void RunCaptionSwitch(bool vblnValue);

    // Opens a result row in a viewer: the row's path, its 1-based position in the file's text
    // and the UTF-16 units the occurrence spans (what to select), for the window that owns
    // the viewer. Filled in by the application.
    using HitOpener = std::function<void(FormMain &window, const QString &path, int hitPosition, int hitLength)>;
    static void setHitOpener(HitOpener opener);

    // The caption as it reads now. During a search the progress caption is written to the
    // window (windowTitle()) at most every few milliseconds and whenever the search returns;
    // this reads the latest one at any moment. Each writing during a search shows the mark
    // after the one written before, so that the mark is seen to turn.
    QString WindowTitle() const;
    // 0 until the first start that passes the input checks; then the caption's length then.
    int CaptionBaseLen() const { return m_CaptionBaseLen; }

    // The result rows: "00012/00005 |text" per row, the path of each row, and the 1-based
    // position of each row's occurrence with one trailing 0 (no elements before the first
    // clearing). All three count every row reported so far, also those not yet drawn.
    qsizetype ListMainCount() const;
    QString ListMainText(qsizetype row) const;
    QString ListHitPathText(qsizetype row) const;
    const QList<int> &HitPositions() const;

    // The Clear button: empties both lists and makes HitPositions the single element 0.
    void Clear();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The engine's events, taken directly (see EngineEvents).
    void engineListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                           const QString &vstrPath, bool &rblnCancel) override
    {
        CKTR_ListProcess(vlngSelY, vlngSelX, vlngHitLen, vstrHitLine, vstrPath, rblnCancel);
    }
    void engineProcessing() override { CKTR_Processing(); }
    void CKTR_ListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                          const QString &vstrPath, bool &rblnCancel);
    void CKTR_Processing();
    void CommandRun_Click();
    void CommandPathView_Click();
    void CommandWildCardOption_Click();
    void mnuWildCardOptionList_Click(int index);
    void ListMain_Click();
    void ListMain_DblClick();
    void ComboKeyWord_Activated(int index);
    // Enter in the keyword box: a search starts, as a click on the button that reads 検索.
    void ComboKeyWord_Return();

    bool rootPathPasses(const QString &path) const;
    // An expression the engine cannot search for: tells why and where, puts the cursor there.
    bool refuseInvalidKeyWord(int compare);
    void tellAbandonedLines();
    // Writes the ticked caption to the window; unless `always`, only once its mark is the one
    // after the mark written last (else at the tick that turns it there).
    void pushCaption(bool always);
    // Brings the views and the caption up to date with the stores.
    void flushProgress();

    ClassKTR *CKTR = nullptr;
    std::unique_ptr<SearchControls> ui;
    KeywordModeToggles *KeywordModes = nullptr;
    std::unique_ptr<ResultList> Results;
    std::unique_ptr<SearchWindowLayout> Layout;
    std::unique_ptr<ProgressCaption> Progress;
    ResultRowActions *RowActions = nullptr;
    class QTimer *m_CaptionTimer = nullptr;
    int m_CaptionBaseLen = 0;
    bool m_PushingCaption = false;
    bool m_PushWhenTurned = false;
    // Closed: later events of the engine (a walk still ending) are not taken.
    bool m_IgnoreEngine = false;
    int m_RunDepth = 0;
    bool m_DeleteWhenIdle = false;
};
