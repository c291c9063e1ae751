#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ClassKTR;

// The search window: root path, wildcard, keyword and letter-case toggle, a search/stop
// button, and the result list with the path of each result beside it.
class FormMain : public QWidget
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

    // true starts a search with the window's inputs (returns when it is over), false stops it.
    void Run(bool vblnValue);
    void RunCaptionSwitch(bool vblnValue);

    // Opens a result row in a viewer: the row's path, its 1-based position in the file's text,
    // and the window, whose KeyWord gives the length to select. Filled in by the application.
    using HitOpener = std::function<void(FormMain &window, const QString &path, int hitPosition)>;
    static void setHitOpener(HitOpener opener);
};
