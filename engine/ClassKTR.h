#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CFile;
class CWildCard;

// The search engine: walks the tree under Path, tests each file name against WildCard and
// reports every occurrence of KeyWord in the matching files, in walk order.
class ClassKTR : public QObject
{
    Q_OBJECT

public:
    explicit ClassKTR(QObject *parent = nullptr);
    ~ClassKTR() override;

    void setPath(const QString &path);
    QString Path() const;
    void setWildCard(const QString &pattern);
    QString WildCard() const;
    void setKeyWord(const QString &keyWord);
    QString KeyWord() const;
    void setCancel(bool cancel);
    bool Cancel() const;
    // 0: exact, code unit by code unit; 1: letter case does not count.
    void setCompare(int compare);
    int Compare() const;

    // Walks synchronously, raising the events below; the walker's result (-1: stopped or failed).
    int Run();

signals:
    // One per occurrence, and once with an empty path at the end of the walk.
    void ListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                     const QString &vstrPath, bool &rblnCancel);
    // A progress tick per walker entry and after every reported occurrence.
    void Processing();

private:
    void CF_D_ListProcess(const QString &vstrPath, int venmPathType, bool &rblnCancel);

    std::unique_ptr<CWildCard> Matcher;
    QString m_KeyWord;
    int m_Compare = 0;
    CFile *CF_D = nullptr;
};
