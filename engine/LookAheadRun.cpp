#include "LookAheadRun.h"

#include "CFile.h"
#include "CTextFile.h"
#include "CWildCard.h"
#include "ClassKTR.h"
#include "JobHitSource.h"
#include "LookAheadPipeline.h"
#include "NativePath.h"
#include "PendingMessages.h"

#include <QThread>

#include <new>

LookAheadRun::LookAheadRun(ClassKTR &engine)
    : m_engine(engine)
    , m_alive(&engine)
{
    m_readAgain = [this](const QString &path, QString &text) {
        if (!m_engine.Reader)
            m_engine.Reader = std::make_unique<CTextFile>();
        m_engine.Reader->setPath(path);
        try {
            return m_engine.Reader->ReadText(text);
        } catch (const std::bad_alloc &) {
            return false;
        }
    };
}

LookAheadRun::~LookAheadRun() = default;

int LookAheadRun::run()
{
    // The look-ahead works with the settings as they are now; the replay checks them at
    // every step and falls back to the engine's own steps once they differ.
    m_aheadWildCard = m_engine.Matcher->WildCard();
    m_aheadSettings = m_engine.m_settingsChanges;
    m_pipeline = std::make_unique<LookAheadPipeline>(m_engine.CF_D->Path(), m_aheadWildCard,
                                                     m_engine.currentKey(),
                                                     std::max(1, QThread::idealThreadCount()));
    m_pipeline->setIdle([this] {
        PendingMessages::run();
        return !m_alive.isNull();
    });
    m_pipeline->setStopRequested([this] { return m_alive && m_engine.Cancel(); });

    // The walker's loop (CFile::Run) over the listings made ahead: Cancel is read before every
    // entry, a folder is entered after its event, one that cannot be opened is skipped.
    struct Frame
    {
        std::shared_ptr<LookAheadJob> listing;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    bool failed = false;
    using Wait = LookAheadPipeline::Wait;
    const std::shared_ptr<LookAheadJob> root = m_pipeline->root();
    if (root->path.isEmpty()) {
        failed = true;
    } else {
        const Wait wait = m_pipeline->waitListed(*root);
        if (wait == Wait::Gone)
            return -1;
        if (wait == Wait::Ready) {
            if (root->listOk)
                stack.push_back({root});
            else
                failed = true;
        } // Stopped: the walk enters nothing, and Cancel gives its result
    }

    while (!stack.empty()) {
        if (m_engine.Cancel())
            break;
        Frame &top = stack.back();
        if (top.next == top.listing->children.size()) {
            m_pipeline->leave(*top.listing);
            m_pipeline->release(*top.listing);
            m_pipeline->discard(std::move(top.listing));
            stack.pop_back();
            continue;
        }
        // The listing stays in its frame while the entry is replayed, so a reference will do.
        const LookAheadJob &listing = *top.listing;
        const LookAheadJob::Child &child = listing.children[top.next++];
        if (!replayEntry(listing, child))
            return -1; // the engine is gone
        if (child.kind == CFile::Folder) {
            const Wait wait = m_pipeline->waitListed(*child.job);
            if (wait == Wait::Gone)
                return -1;
            if (wait == Wait::Stopped)
                break; // the walk enters no folder after a stop
            // The folder as it is now, as the walker lists it when it enters it.
            std::shared_ptr<LookAheadJob> entered = m_pipeline->listedAtTurn(child.job);
            if (entered->listOk) {
                stack.push_back({std::move(entered)});
            } else {
                m_pipeline->leave(*entered);
                m_pipeline->release(*entered);
                m_pipeline->discard(std::move(entered));
            }
        }
    }

    // Nothing more is needed ahead: the workers leave their work before the end is reported.
    m_pipeline->stop();
    NativePath::releaseKeptFolders(); // the folders this thread's reads of deep files kept open
    const int result = (failed || m_engine.Cancel()) ? -1 : 0;
    bool cancel = m_engine.Cancel();
    m_engine.CF_D_ListProcess(QString(), CFile::End, cancel);
    return result;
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
    return m_engine.reportHits(hits, path) && !hits.gaveUp();
}
