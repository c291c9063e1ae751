#pragma once

#include "EngineEvents.h"
#include "SearchKey.h"
#include "SkippedEntries.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class CFile;
class CPathSplit;
class CTextFile;
class CWildCard;
class HitSource;
class LookAheadPipeline;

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
    // 0: exact, code unit by code unit; 1: letter case does not count (compareModeOf).
    void setCompare(int compare);
    int Compare() const;
    // Plain (the default), whole word or regular expression.
    void setKeywordMode(KeywordMode mode);
    KeywordMode keywordMode() const;
    // Lines of the last Run's files whose search the keyword's matcher gave up (a regular
    // expression that reached its work limit there).
    qint64 abandonedLines() const;
    // The length, in UTF-16 code units, of the occurrence that the ListProcess being raised
    // reports (its vlngHitLen is the occurrence's 1-based position in the file's text).
    int HitLength() const;
    // What the last Run begun did not read (during it: so far), in walk order, by reason: folders
    // it could not open, files it could not read, FIFOs, sockets and devices, links to folders
    // and links that lead nowhere, paths too long, files read in the encoding choice's
    // fallback, and folders the wildcard's path terms leave out (never walked). A file the
    // wildcard leaves out was not asked for and is no skip.
    // A stopped search holds what it skipped before the stop. Begins empty at every Run.
    const SkippedEntries &skipped() const { return *m_skipped; }

    // Walks synchronously, raising the events below; the walker's result (-1: stopped or failed).
    int Run();

    // true (the default): the walk, the reads and the scans run ahead on worker threads and
    // their results are replayed here in walk order, with the same events and values as
    // the sequential walk; memory stays bounded however large a file or a line is.
    // false: the plain algorithm on the calling thread alone, each file read whole into one
    // string (the reference the look-ahead is tested against).
    void setLookAhead(bool lookAhead);
    bool LookAhead() const;
    // Called with every event, ahead of the signals' receivers (none: only the signals).
    void setDirectReceiver(EngineEvents *receiver) { m_direct = receiver; }

signals:
    // One per occurrence, and once with an empty path at the end of the walk. vlngSelY is
    // the 0-based line, vlngSelX the 1-based column, vlngHitLen the 1-based position in the
    // text (HitLength() gives the occurrence's length meanwhile). Lines end at
    // CR LF, a lone LF or a lone CR; counts are UTF-16 code units of the decoded text and
    // stop at INT_MAX (a file of more than 2^31 units saturates them). vstrHitLine is cut to
    // its first 65536 units (LineText::MaxChars); occurrences on one line share its string.
    void ListProcess(int vlngSelY, int vlngSelX, int vlngHitLen, const QString &vstrHitLine,
                     const QString &vstrPath, bool &rblnCancel);
    // A progress tick per walker entry and after every reported occurrence.
    void Processing();

private:
    friend class LookAheadRun;

    void CF_D_ListProcess(const QString &vstrPath, int venmPathType, bool &rblnCancel);
    // Steps shared by the walker's events and their replay; false when this object was
    // destroyed by a handler, so the caller must not touch it any more.
    bool beginEntry();
    // Each event, to the direct receiver and then the signal's; false as for the steps.
    bool raiseProcessing(const QPointer<ClassKTR> &self);
    bool raiseListProcess(const QPointer<ClassKTR> &self, int selY, int selX, int position, const QString &line,
                          const QString &path, bool &cancel);
    bool isNameMatch(const QString &vstrPath);
    bool reportHits(HitSource &hits, const QString &vstrPath);
    bool reportEnd();
    bool endEntry();
    bool pendingMessagesDue();
    // Reads a file whole, as the walk on this thread alone scans it; false when it cannot
    // (also for a file too large to hold).
    bool readWhole(const QString &path, QString &text, bool &decodedByFallback);
    // The skips of the Run being walked, each told at its turn in the walk and not once a stop
    // was asked for (what was found after it is not told either way).
    void noteFolderFailed(const QString &path);
    void noteFileRead(const QString &path, bool readOk, bool decodedByFallback, qint64 abandonedLines);
    void noteOther(const QString &path);
    bool recordingSkips() const;
    // The keyword and compare mode as they stand now, prepared for scanning.
    const SearchKey &currentKey();

    std::unique_ptr<CTextFile> Reader;
    std::unique_ptr<CWildCard> Matcher;
    std::unique_ptr<CPathSplit> PathSplit;
    QString m_KeyWord;
    int m_Compare = 0;
    KeywordMode m_keywordMode = KeywordMode::Plain;
    qint64 m_abandonedLines = 0; // of the last Run's files
    CFile *CF_D = nullptr;
    EngineEvents *m_direct = nullptr;
    // Events the signals took to receivers other than the direct one: code that may write files.
    quint64 m_outsideHandlerRuns = 0;
    bool m_LookAhead = true;
    SearchKey m_key;
    // Counts the settings' changes, so a replay sees cheaply whether they still hold.
    quint64 m_settingsChanges = 0;
    int m_hitLength = 0; // of the occurrence ListProcess reports
    quint64 m_keyAt = ~quint64(0); // the count m_key was made at
    unsigned m_pendingSteps = 0;
    // The skips of the last Run begun (shown), and of the Run being walked (told): they differ
    // once a Run started from inside another's event is over and the other one goes on.
    std::shared_ptr<SkippedEntries> m_skipped;
    SkippedEntries *m_skipping = nullptr;
    // The look-ahead of searches that ended, whose workers may still be leaving a step (a
    // listing of a huge folder) when Run returns: joined at the next Run or at the end.
    std::vector<std::unique_ptr<LookAheadPipeline>> m_endedAhead;
};
