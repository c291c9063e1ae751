#pragma once

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QWidget;

// The controls of a search window, created on it at their design places (twips), with their
// captions, names and keyboard focus order. The two lists are ResultListViews (QListViews
// that place rows by arithmetic, for millions of rows).
class SearchControls
{
public:
    explicit SearchControls(QWidget *form);

    QLabel *Label1;
    QComboBox *ComboPathBox;
    QPushButton *CommandPathView;
    QLabel *Label2;
    QComboBox *ComboWildCard;
    QPushButton *CommandWildCardOption;
    QLabel *Label3;
    // Pressed (checked): letter case counts.
    QPushButton *CheckCompare;
    QComboBox *ComboKeyWord;
    QPushButton *CommandRun;
    QListView *ListHitPathBox;
    QPushButton *CommandClear;
    QListView *ListMain;
    QMenu *mnuWildCardOption;

private:
    // What each control does, in English, for a user who does not read the captions.
    void setToolTips();
};
