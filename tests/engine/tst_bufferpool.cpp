#include "BufferPool.h"

#include <QTest>

#include <set>
#include <thread>
#include <vector>

// Read buffers pass from file to file and from thread to thread: a thread's own buffers go
// to the shared pool when it hands them back before it ends, and are not lost with it.
class TestBufferPool : public QObject
{
    Q_OBJECT

private slots:
    void threadHandsItsBuffersBack_data()
    {
        // A size of its own per row, so that no buffer of an earlier row answers the takes.
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("size");
        QTest::newRow("one") << 1 << qint64(1 << 20);
        QTest::newRow("more than a thread keeps") << 6 << qint64(2 << 20);
    }
    void threadHandsItsBuffersBack()
    {
        QFETCH(int, count);
        QFETCH(qint64, size);
        std::set<const char *> given;
        std::thread worker([&] {
            std::vector<BufferPool::Buffer> taken;
            for (int k = 0; k < count; ++k)
                taken.push_back(BufferPool::take(size_t(size)));
            for (BufferPool::Buffer &b : taken) {
                given.insert(b.data.get());
                BufferPool::give(std::move(b));
            }
            BufferPool::releaseThreadCache();
        });
        worker.join();
        std::vector<BufferPool::Buffer> again;
        std::set<const char *> reused;
        for (int k = 0; k < count; ++k) {
            again.push_back(BufferPool::take(size_t(size)));
            reused.insert(again.back().data.get());
        }
        QCOMPARE(reused, given);
        for (BufferPool::Buffer &b : again)
            BufferPool::give(std::move(b));
        BufferPool::releaseThreadCache();
    }
};

QTEST_GUILESS_MAIN(TestBufferPool)
#include "tst_bufferpool.moc"
