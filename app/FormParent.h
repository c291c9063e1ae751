#pragma once

#include <QMainWindow>
#include <QStringList>

class FormMain;
class QAction;

// The bar window: a fixed, small window holding only a menu bar of three commands.
class FormParent : public QMainWindow
{
    Q_OBJECT

public:
    explicit FormParent(QWidget *parent = nullptr);

    // The load handling: one search window per group of up to four arguments (root path,
    // wildcard, keyword, "t"/"b" optionally followed by "w" for whole word or "r" for a regular
    // expression); a first argument "/q" reads only the first group and runs
    // that window's search to its end before returning.
    void Form_Load(const QStringList &arguments);

    // Shows a search window, not modal, with this window as its owner.
    void ShowOwned(FormMain *window);

private:
    void mnuNewSearch_Click();

    QAction *mnuNewSearch = nullptr;
    QAction *mnuQuit = nullptr;
    QAction *mnuAbout = nullptr;
};
