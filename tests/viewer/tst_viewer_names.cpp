#include "ViewerTestSupport.h"

#include "FileTextEdit.h"
#include "NativePath.h"

#include <QProcess>
#include <QTextCursor>
#include <QWindow>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeNative(const QByteArray &native, const QByteArray &bytes)
{
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && ok;
}

QByteArray readNative(const QByteArray &native)
{
    QByteArray bytes(256, '\0');
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
    if (fd >= 0)
        ::close(fd);
    return n < 0 ? QByteArray("<unreadable>") : bytes.left(n);
}

} // namespace
#endif

// Files whose names are not UTF-8 (on Windows: names beyond the Basic Multilingual Plane, which
// an 8-bit code page would turn into the same "?") open in the viewer as the files they are.
class TestViewerNames : public QObject
{
    Q_OBJECT

private slots:
#ifdef Q_OS_WIN
    // Two names that differ only in a character outside the BMP, and one in Japanese: each
    // viewer shows its own file, with the occurrence selected, its path as its caption.
    void eachOpensItsOwnFile()
    {
        QTemporaryDir dir;
        const QString root = QDir::toNativeSeparators(dir.path());
        const QList<std::pair<QString, QString>> files{{u"\\a\U0001F600.txt"_qs, u"one needle"_qs},
                                                       {u"\\a\U0001F601.txt"_qs, u"two needle"_qs},
                                                       {u"\\\u732B\u306E\u8A18\u9332.txt"_qs, u"three needle"_qs}};
        for (const auto &[name, text] : files)
            QVERIFY(putFile(root + name, text.toUtf8()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), files.size());
        ScriptedMessages messages;
        ViewerOwner owner;
        for (const auto &[name, text] : files) {
            FormFileView *view = owner.open(root + name, int(text.indexOf(u"needle"_qs)) + 1, 6);
            QVERIFY(view);
            QVERIFY(!view->Error());
            QCOMPARE(view->TextMain()->fileText(), text);
            QCOMPARE(view->TextMain()->textCursor().selectedText(), u"needle"_qs);
            QCOMPARE(view->windowHandle()->title(), root + name);
        }
        QCOMPARE(messages.texts, QStringList());
    }

    // Saving such a file writes that very file, and no other name.
    void savingWritesNoOtherFile()
    {
        QTemporaryDir dir;
        const QString file = QDir::toNativeSeparators(dir.path()) + u"\\a\U0001F600.txt"_qs;
        QVERIFY(putFile(file, "one needle"));
        ScriptedMessages messages({Messages::Answer::Yes});
        FormFileView view;
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.setPath(file);
        view.TextMain()->insertPlainText(u"edit "_qs);
        view.mnuSave_Click();
        QCOMPARE(contentOf(file), QByteArray("edit one needle"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{u"a\U0001F600.txt"_qs});
        QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs});
    }
#else
    // Two names that differ only in such a byte: each viewer shows its own file, with the
    // occurrence selected, and a caption that names the byte.
    void eachOpensItsOwnFile()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(writeNative(root + "/a\xff.txt", "one needle"));
        QVERIFY(writeNative(root + "/a\xfe.txt", "two needle"));
        ScriptedMessages messages;
        ViewerOwner owner;
        for (const auto &[name, text, shown] : {std::tuple("/a\xff.txt", "one needle", "/a\\xFF.txt"),
                                                std::tuple("/a\xfe.txt", "two needle", "/a\\xFE.txt")}) {
            FormFileView *view = owner.open(NativePath::fromNative(root + name), 5, 6);
            QVERIFY(view);
            QVERIFY(!view->Error());
            QCOMPARE(view->TextMain()->fileText(), QString::fromLatin1(text));
            QCOMPARE(view->TextMain()->textCursor().selectedText(), u"needle"_qs);
            QCOMPARE(view->windowHandle()->title(), dir.path() + QString::fromLatin1(shown));
        }
        QCOMPARE(messages.texts, QStringList());
        QProcess::execute(u"rm"_qs, {u"-rf"_qs, dir.path()}); // QTemporaryDir cannot name them
    }

    // Saving such a file writes that very file, and no other name.
    void savingWritesNoOtherFile()
    {
        QTemporaryDir dir;
        const QByteArray file = QFile::encodeName(dir.path()) + "/a\xff.txt";
        QVERIFY(writeNative(file, "one needle"));
        ScriptedMessages messages({Messages::Answer::Yes});
        FormFileView view;
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.setPath(NativePath::fromNative(file));
        view.TextMain()->insertPlainText(u"edit "_qs);
        view.mnuSave_Click();
        QCOMPARE(readNative(file), QByteArray("edit one needle"));
        int names = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(file.left(file.lastIndexOf('/')).toStdString()))
            ++names;
        QCOMPARE(names, 1);
        QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs});
        QProcess::execute(u"rm"_qs, {u"-rf"_qs, dir.path()});
    }
#endif
};

QTEST_MAIN(TestViewerNames)
#include "tst_viewer_names.moc"
