// Makes PCX one of Qt's picture formats (QImage, QImageReader, QImageWriter), through the
// program's own codec. The plugin is built into the program and registered at start by
// Q_IMPORT_PLUGIN in MultImage.cpp.
#define QT_STATICPLUGIN
#include "image/PCXImage.h"

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QIODevice>

namespace druvik {

namespace {

bool LooksLikePcx(QIODevice* device)
{
    // peek leaves the two bytes in the device, so the decoder still reads from the start; a null
    // device or one with fewer than two bytes gives false.
    const QByteArray head = device ? device->peek(2) : QByteArray();
    return head.size() == 2 && head[0] == char(10) && head[1] == char(5);
}

class PCXImageHandler : public QImageIOHandler {
public:
    bool canRead() const override
    {
        if (!LooksLikePcx(device()))
            return false;
        setFormat("pcx");
        return true;
    }

    // A fresh TPCXImage per call; any std::exception from LoadFromStream returns false before
    // *image is touched.
    bool read(QImage* image) override
    {
        try {
            TPCXImage pcx;
            pcx.LoadFromStream(*device());
            pcx.AssignTo(*image);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The picture is coded from a copy of image; an empty one makes Encode throw, which comes back
    // as false.
    bool write(const QImage& image) override
    {
        try {
            TPCXImage pcx;
            pcx.Assign(image);
            pcx.SaveToStream(*device());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

} // namespace

class PCXImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PCXImagePlugin.json")
public:
    // A named format counts only when it is "pcx" in any case (so "PCX" gives both abilities);
    // with no name, reading needs a readable device whose head passes LooksLikePcx, and writing
    // only a writable device.
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format.toLower() == "pcx")
            return CanRead | CanWrite;
        if (!format.isEmpty())
            return {};
        Capabilities caps;
        if (device && device->isReadable() && LooksLikePcx(device))
            caps |= CanRead;
        if (device && device->isWritable())
            caps |= CanWrite;
        return caps;
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new PCXImageHandler;
        handler->setDevice(device);
        // An empty format becomes "pcx", so the handler always carries a name.
        handler->setFormat(format.isEmpty() ? QByteArray("pcx") : format);
        return handler;
    }
};

} // namespace druvik

#include "PCXImagePlugin.moc"
