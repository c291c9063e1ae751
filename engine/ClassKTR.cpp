#include "ClassKTR.h"

#include "CFile.h"
#include "CPathSplit.h"
#include "CTextFile.h"
#include "CWildCard.h"
#include "FolderListing.h"
#include "LookAheadPipeline.h"
#include "LookAheadRun.h"
#include "PendingMessages.h"
#include "TextHitSource.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// The events carry 32-bit counts; a file of more than 2^31 characters saturates them.
int saturated(qint64 value)
{
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

} // namespace

ClassKTR::ClassKTR(QObject *parent)
    : QObject(parent)
{
    CF_D = new CFile(this);
    connect(CF_D, &CFile::ListProcess, this, &ClassKTR::CF_D_ListProcess);
    Matcher = std::make_unique<CWildCard>();
    Matcher->setOption(true);
}

ClassKTR::~ClassKTR()
{
    delete CF_D;
    m_endedAhead.clear();
}

void ClassKTR::setPath(const QString &path)
{
    CF_D->setPath(path);
}

QString ClassKTR::Path() const
{
    return CF_D->Path();
}

void ClassKTR::setWildCard(const QString &pattern)
{
    Matcher->setWildCard(pattern);
    CF_D->setRule(std::make_shared<const WalkRule>(pattern));
    ++m_settingsChanges;
}

QString ClassKTR::WildCard() const
{
    return Matcher->WildCard();
}

void ClassKTR::setKeyWord(const QString &keyWord)
{
    m_KeyWord = keyWord;
    ++m_settingsChanges;
}

QString ClassKTR::KeyWord() const
{
    return m_KeyWord;
}

void ClassKTR::setCancel(bool cancel)
{
    CF_D->setCancel(cancel);
}

bool ClassKTR::Cancel() const
{
    return CF_D->Cancel();
}

void ClassKTR::setCompare(int compare)
{
    m_Compare = compare;
    ++m_settingsChanges;
}

int ClassKTR::Compare() const
{
    return m_Compare;
}

void ClassKTR::setKeywordMode(KeywordMode mode)
{
    m_keywordMode = mode;
    ++m_settingsChanges;
}

KeywordMode ClassKTR::keywordMode() const
{
    return m_keywordMode;
}

qint64 ClassKTR::abandonedLines() const
{
    return std::max<qint64>(0, m_key.matcher().abandonedLines() - m_abandonedBefore);
}

int ClassKTR::HitLength() const
{
    return m_hitLength;
}

void ClassKTR::setLookAhead(bool lookAhead)
{
    m_LookAhead = lookAhead;
}

bool ClassKTR::LookAhead() const
{
    return m_LookAhead;
}

int ClassKTR::Run()
{
    m_abandonedBefore = currentKey().matcher().abandonedLines();
    if (!m_LookAhead)
        return CF_D->Run();
    m_endedAhead.clear(); // their workers are long gone by now
    QPointer<ClassKTR> self(this);
    LookAheadRun run(*this);
    const int result = run.run();
    if (self)
        m_endedAhead.push_back(run.takePipeline());
    return result;
}

const SearchKey &ClassKTR::currentKey()
{
    if (m_keyAt != m_settingsChanges) {
        m_keyAt = m_settingsChanges;
        if (m_key.compare() != compareModeOf(m_Compare) || m_key.keywordMode() != m_keywordMode
            || m_key.keyWord() != m_KeyWord)
            m_key = SearchKey(m_KeyWord, compareModeOf(m_Compare), m_keywordMode);
    }
    return m_key;
}

void ClassKTR::CF_D_ListProcess(const QString &vstrPath, int venmPathType, bool &rblnCancel)
{
    Q_UNUSED(rblnCancel);
    if (!beginEntry())
        return;
    if (venmPathType == CFile::File) {
        if (isNameMatch(vstrPath)) {
            if (!Reader)
                Reader = std::make_unique<CTextFile>();
            Reader->setPath(vstrPath);
            QString text;
            // A file too large to hold is skipped like an unreadable one (ReadText says false).
            if (Reader->ReadText(text)) {
                TextHitSource hits(text);
                if (!reportHits(hits, vstrPath))
                    return;
            }
        }
    } else if (venmPathType == CFile::End) {
        if (!reportEnd())
            return;
    }
    endEntry();
}

bool ClassKTR::beginEntry()
{
    QPointer<ClassKTR> self(this);
    emit Processing();
    return !self.isNull();
}

bool ClassKTR::isNameMatch(const QString &vstrPath)
{
    // The walk's rule, asked with the parts of the path the walk reported.
    const qsizetype nameStart = FolderListing::nameStart(vstrPath);
    const qsizetype rootLength = FolderListing::withSeparatorLength(CF_D->Path());
    return CF_D->rule()->takeFile(WalkRule::relativeFolder(vstrPath, rootLength, nameStart),
                                  QStringView(vstrPath).mid(nameStart));
}

bool ClassKTR::reportHits(HitSource &hits, const QString &vstrPath)
{
    QPointer<ClassKTR> self(this);
    Hit hit;
    for (;;) {
        const bool found = hits.next(currentKey(), hit);
        if (!self)
            return false; // a handler run while waiting for the occurrence destroyed the engine
        if (!found)
            break;
        bool cancel = CF_D->Cancel();
        m_hitLength = saturated(hit.length);
        emit ListProcess(saturated(hit.line), saturated(hit.column), saturated(hit.position),
                         hit.lineText, vstrPath, cancel);
        if (!self)
            return false;
        // After a stop the rest of the file is skipped, without a further tick.
        if (CF_D->Cancel())
            break;
        emit Processing();
        if (!self)
            return false;
        if (pendingMessagesDue()) {
            PendingMessages::run();
            if (!self)
                return false;
        }
    }
    return true;
}

bool ClassKTR::reportEnd()
{
    QPointer<ClassKTR> self(this);
    bool cancel = CF_D->Cancel();
    m_hitLength = 0;
    emit ListProcess(0, 0, 0, QString(), QString(), cancel);
    return !self.isNull();
}

bool ClassKTR::endEntry()
{
    if (!pendingMessagesDue())
        return true;
    QPointer<ClassKTR> self(this);
    PendingMessages::run();
    return !self.isNull();
}

bool ClassKTR::pendingMessagesDue()
{
    // The pending messages run time-sliced anyway; asking the clock for the slice at every
    // one of millions of occurrences costs more than the search. Every sixteenth step asks,
    // a few microseconds apart. With no slice (every step runs the loop) none is skipped.
    return PendingMessages::sliceMs() == 0 || (++m_pendingSteps & 15) == 0;
}
