#include "ClassKTR.h"

#include "CFile.h"
#include "CPathSplit.h"
#include "CTextFile.h"
#include "CWildCard.h"
#include "EncodingChoice.h"
#include "FolderListing.h"
#include "LookAheadPipeline.h"
#include "LookAheadRun.h"
#include "PendingMessages.h"
#include "TextHitSource.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The events carry 32-bit counts; a file of more than 2^31 characters saturates them.
int saturated(qint64 value)
{
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

// An entry's path split as the walk's rule takes it.
struct EntryParts
{
    QStringView folder;
    QStringView name;
};

EntryParts entryParts(const QString &path, const QString &root)
{
    const qsizetype nameStart = FolderListing::nameStart(path);
    const qsizetype rootLength = FolderListing::withSeparatorLength(root);
    return {WalkRule::relativeFolder(path, rootLength, nameStart), QStringView(path).mid(nameStart)};
}

} // namespace

ClassKTR::ClassKTR(QObject *parent)
    : QObject(parent)
    , m_skipped(std::make_shared<SkippedEntries>())
{
    CF_D = new CFile(this);
    connect(CF_D, &CFile::ListProcess, this, &ClassKTR::CF_D_ListProcess);
    CF_D->setFolderFailed([this](const QString &path) { noteFolderFailed(path); });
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
    CF_D->setRule(std::make_shared<const WalkRule>(pattern, WalkRule::wildCardFolders(pattern)));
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
    return m_abandonedLines;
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
    m_abandonedLines = 0;
    // A Run started from inside this one's events shows its own skips from then on (its rows
    // are the ones shown); this walk goes on telling its own, which live as long as it does.
    const std::shared_ptr<SkippedEntries> skipped = std::make_shared<SkippedEntries>();
    m_skipped = skipped;
    SkippedEntries *const outer = std::exchange(m_skipping, skipped.get());
    QPointer<ClassKTR> self(this);
    int result = -1;
    if (!m_LookAhead) {
        result = CF_D->Run();
    } else {
        m_endedAhead.clear(); // their workers are long gone by now
        LookAheadRun run(*this);
        result = run.run();
        if (self)
            m_endedAhead.push_back(run.takePipeline());
    }
    if (self)
        m_skipping = outer;
    return result;
}

bool ClassKTR::readWhole(const QString &path, QString &text, bool &decodedByFallback)
{
    if (!Reader)
        Reader = std::make_unique<CTextFile>();
    Reader->setPath(path);
    const bool ok = Reader->ReadText(text);
    decodedByFallback = ok && EncodingChoice::isFallback(Reader->format());
    return ok;
}

bool ClassKTR::recordingSkips() const
{
    return m_skipping && !CF_D->Cancel();
}

void ClassKTR::noteFolderFailed(const QString &path)
{
    if (recordingSkips())
        m_skipping->add(path, FolderListing::beyondPathLimit(path) ? SkipReason::PathTooLong : SkipReason::FolderNotOpened);
}

void ClassKTR::noteFileRead(const QString &path, bool readOk, bool decodedByFallback, qint64 abandonedLines)
{
    m_abandonedLines += abandonedLines;
    if (!recordingSkips())
        return;
    if (!readOk)
        m_skipping->add(path, FolderListing::beyondPathLimit(path) ? SkipReason::PathTooLong : SkipReason::FileNotRead);
    else if (decodedByFallback)
        m_skipping->add(path, SkipReason::DecodedByFallback);
}

void ClassKTR::noteOther(const QString &path)
{
    if (!recordingSkips())
        return;
    // Skipped only when the search would have read it: as a file by its name, as a folder by
    // the folders it enters. What it is decides which of the two counts.
    const SharedWalkRule rule = CF_D->rule();
    const EntryParts parts = entryParts(path, CF_D->Path());
    const bool asFile = rule->takeFile(parts.folder, parts.name);
    const bool asFolder = rule->enterFolder(parts.folder, parts.name);
    if (!asFile && !asFolder)
        return;
    switch (FolderListing::otherKindOf(path)) {
    case FolderListing::OtherKind::FolderLink:
        if (asFolder)
            m_skipping->add(path, SkipReason::FolderLink);
        break;
    case FolderListing::OtherKind::Dangling:
        if (asFile)
            m_skipping->add(path, SkipReason::BrokenLink);
        break;
    case FolderListing::OtherKind::Special:
        if (asFile)
            m_skipping->add(path, SkipReason::SpecialFile);
        break;
    }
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
            QString text;
            bool decodedByFallback = false;
            // A file too large to hold is skipped like an unreadable one.
            const bool readOk = readWhole(vstrPath, text, decodedByFallback);
            qint64 abandonedLines = 0;
            if (readOk) {
                TextHitSource hits(text);
                if (!reportHits(hits, vstrPath))
                    return;
                abandonedLines = hits.abandonedLines();
            }
            noteFileRead(vstrPath, readOk, decodedByFallback, abandonedLines);
        }
    } else if (venmPathType == CFile::Folder) {
        // A folder the wildcard leaves out is reported but not walked: it is told as skipped.
        if (recordingSkips()) {
            const EntryParts parts = entryParts(vstrPath, CF_D->Path());
            if (!CF_D->rule()->enterFolder(parts.folder, parts.name))
                m_skipping->add(vstrPath, SkipReason::FolderLeftOut);
        }
    } else if (venmPathType == CFile::Other) {
        noteOther(vstrPath);
    } else if (venmPathType == CFile::End) {
        if (!reportEnd())
            return;
    }
    endEntry();
}

bool ClassKTR::beginEntry()
{
    return raiseProcessing(QPointer<ClassKTR>(this));
}

bool ClassKTR::raiseProcessing(const QPointer<ClassKTR> &self)
{
    if (m_direct) {
        m_direct->engineProcessing();
        if (!self)
            return false;
    }
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ClassKTR::Processing);
    if (isSignalConnected(signal))
        ++m_outsideHandlerRuns;
    emit Processing();
    return !self.isNull();
}

bool ClassKTR::raiseListProcess(const QPointer<ClassKTR> &self, int selY, int selX, int position,
                                const QString &line, const QString &path, bool &cancel)
{
    if (m_direct) {
        m_direct->engineListProcess(selY, selX, position, line, path, cancel);
        if (!self)
            return false;
    }
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ClassKTR::ListProcess);
    if (isSignalConnected(signal))
        ++m_outsideHandlerRuns;
    emit ListProcess(selY, selX, position, line, path, cancel);
    return !self.isNull();
}

bool ClassKTR::isNameMatch(const QString &vstrPath)
{
    // The walk's rule, asked with the parts of the path the walk reported.
    const EntryParts parts = entryParts(vstrPath, CF_D->Path());
    return CF_D->rule()->takeFile(parts.folder, parts.name);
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
        if (!raiseListProcess(self, saturated(hit.line), saturated(hit.column), saturated(hit.position),
                              hit.lineText, vstrPath, cancel))
            return false;
        // After a stop the rest of the file is skipped, without a further tick.
        if (CF_D->Cancel())
            break;
        if (!raiseProcessing(self))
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
    return raiseListProcess(self, 0, 0, 0, QString(), QString(), cancel);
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
