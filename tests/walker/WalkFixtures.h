#pragma once

#include <QByteArray>
#include <QString>

// File-system fixtures for the walker's tests: files named by their bytes, and folder chains
// deeper than the system's path limit (made and removed relative to each level's descriptor).
namespace WalkFixtures {

// Writes bytes to the file at the native path (created or truncated); false on failure.
bool writeNative(const QByteArray &native, const QByteArray &bytes);

// Makes depth nested folders named name under root, and at the bottom the file leaf holding
// bytes. The bottom folder's native path (or empty on failure).
QByteArray makeChain(const QString &root, int depth, const QByteArray &name, const QByteArray &leaf,
                     const QByteArray &bytes);

// Removes the tree at path, however deep; false on failure.
bool removeTree(const QString &path);

// The number of descriptors this process holds open.
int openDescriptors();

} // namespace WalkFixtures
