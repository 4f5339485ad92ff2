#pragma once
// A small file system of its own for a test: a tmpfs, or an ext2 image on a loop device (a
// file system without fallocate), mounted in the mount namespace of a child process that
// waits until the test ends; the test reaches it through the child's root in /proc. Where
// it cannot be had (no user namespaces, no right to mount, no loop device, no mkfs.ext2),
// Error() says why.
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace druvik::test {

class SmallFileSystem {
public:
    // A tmpfs with these mount options ("size=256k").
    explicit SmallFileSystem(const char* TmpfsOptions);
    // An ext2 file system of Kib KiB in an image file (needs root and a loop device).
    struct Ext2 {
        int Kib;
    };
    explicit SmallFileSystem(Ext2 Image);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::string& Error() const { return FError; }
    QString Path(const QString& name) const;

    // Takes every byte that is left, so that the next write fails for want of space.
    void Fill();

private:
    void Mount(const char* Source, const char* Type, const char* Options);

    QTemporaryDir FBase;
    pid_t FChild = -1;
    int FHold = -1;
    QString FRoot;
    std::string FError;
};

} // namespace druvik::test
