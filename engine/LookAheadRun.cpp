#include "LookAheadRun.h"

#include "CFile.h"
#include "ClassKTR.h"
#include "JobHitSource.h"
#include "LookAheadPipeline.h"
#include "NativePath.h"
#include "PendingMessages.h"
#include "WalkLoop.h"

#include <QThread>


LookAheadRun::LookAheadRun(ClassKTR &engine)
    : m_engine(engine)
    , m_alive(&engine)
{
    m_readAgain = [this](const QString &path, QString &text, bool &decodedByFallback) {
        return m_engine.readWhole(path, text, decodedByFallback);
    };
}

LookAheadRun::~LookAheadRun() = default;

// The walker's loop over the listings made ahead: Cancel is read before every entry, a folder
// is entered after its event, one that cannot be opened is skipped.
class LookAheadRun::Replay
{
public:
    struct Frame
    {
        std::shared_ptr<LookAheadJob> listing;
        size_t next = 0;
    };
    using Wait = LookAheadPipeline::Wait;

    explicit Replay(LookAheadRun &run)
        : m_run(run)
        , m_pipeline(*run.m_pipeline)
    {
    }

    WalkStep openRoot(Frame &root)
    {
        root.listing = m_pipeline.root();
        if (root.listing->path.isEmpty())
            return WalkStep::Next;
        const Wait wait = m_pipeline.waitListed(*root.listing);
        if (wait == Wait::Gone)
            return WalkStep::Gone;
        if (wait == Wait::Stopped)
            return WalkStep::Stop;
        if (root.listing->listOk)
            return WalkStep::Enter;
        m_run.m_engine.noteFolderFailed(root.listing->path);
        return WalkStep::Next;
    }
    bool cancelled() const { return m_run.m_engine.Cancel(); }
    static bool atEnd(const Frame &folder) { return folder.next == folder.listing->children.size(); }
    void leave(Frame &folder) { drop(std::move(folder.listing)); }

    WalkStep visit(Frame &folder, Frame &opened)
    {
        // The listing stays in its frame while the entry is replayed, so a reference will do.
        const LookAheadJob &listing = *folder.listing;
        const LookAheadJob::Child &child = listing.children[folder.next++];
        if (!m_run.replayEntry(listing, child))
            return WalkStep::Gone;
        // A folder without a job is one the walk's rule did not let in when it was listed.
        if (child.kind != CFile::Folder || !child.job)
            return WalkStep::Next;
        const Wait wait = m_pipeline.waitListed(*child.job);
        if (wait == Wait::Gone)
            return WalkStep::Gone;
        if (wait == Wait::Stopped)
            return WalkStep::Stop; // the walk enters no folder after a stop
        // The folder as it is now, as the walker lists it when it enters it.
        opened.listing = m_pipeline.listedAtTurn(child.job);
        if (opened.listing->listOk)
            return WalkStep::Enter;
        m_run.m_engine.noteFolderFailed(child.job->path);
        drop(std::move(opened.listing));
        return WalkStep::Next;
    }

    int finish(bool failed)
    {
        // Nothing more is needed ahead: the workers leave their work before the end is reported.
        m_pipeline.stop();
        NativePath::releaseKeptFolders(); // the folders this thread's reads of deep files kept open
        ClassKTR &engine = m_run.m_engine;
        const int result = (failed || engine.Cancel()) ? -1 : 0;
        bool cancel = engine.Cancel();
        engine.CF_D_ListProcess(QString(), CFile::End, cancel);
        return result;
    }

private:
    void drop(std::shared_ptr<LookAheadJob> listing)
    {
        m_pipeline.leave(*listing);
        m_pipeline.release(*listing);
        m_pipeline.discard(std::move(listing));
    }

    LookAheadRun &m_run;
    LookAheadPipeline &m_pipeline;
};

int LookAheadRun::run()
{
    // The look-ahead works with the settings as they are now; the replay checks them at
    // every step and falls back to the engine's own steps once they differ.
    m_aheadSettings = m_engine.m_settingsChanges;
    m_pipeline = std::make_unique<LookAheadPipeline>(m_engine.CF_D->Path(), m_engine.CF_D->rule(),
                                                     m_engine.currentKey(),
                                                     std::max(1, QThread::idealThreadCount()));
    m_pipeline->setIdle([this] {
        PendingMessages::run();
        return !m_alive.isNull();
    });
    // The window's own handlers write no file: only the event loop and other receivers may.
    m_pipeline->setHandlersRan([this] {
        return m_alive ? quint64(PendingMessages::runs()) + m_engine.m_outsideHandlerRuns : ++m_handlersRanAfterEnd;
    });
    m_pipeline->setStopRequested([this] { return m_alive && m_engine.Cancel(); });
    Replay replay(*this);
    return runWalk(replay);
}

bool LookAheadRun::replayEntry(const LookAheadJob &listing, const LookAheadJob::Child &child)
{
    if (child.kind != CFile::File || m_engine.m_settingsChanges != m_aheadSettings) {
        // Not a file, or the settings changed: the engine's own steps, as the walker calls them.
        const QString path = child.job ? child.job->path : CFile::EntryPath(listing.path, child.name);
        if (child.job && child.kind == CFile::File)
            m_pipeline->release(*child.job); // what was found ahead is not used
        bool cancel = m_engine.Cancel();
        m_engine.CF_D_ListProcess(path, child.kind, cancel);
        return !m_alive.isNull();
    }
    if (!m_engine.beginEntry())
        return false;
    if (child.job && !reportScan(child.job->path, child.job))
        return false;
    return m_engine.endEntry();
}

bool LookAheadRun::reportScan(const QString &path, const std::shared_ptr<LookAheadJob> &job)
{
    JobHitSource hits(*m_pipeline, job, m_pipeline->key(), m_readAgain);
    if (!m_engine.reportHits(hits, path) || hits.gaveUp())
        return false;
    // A file cut short by a stop is not judged: its scan may not have reached what tells.
    if (hits.finished())
        m_engine.noteFileRead(path, hits.readOk(), hits.decodedByFallback(), hits.abandonedLines());
    return true;
}
