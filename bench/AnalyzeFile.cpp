// analyze-file PICTURE [MODE] [K] [--clear-edges]
// Loads a picture, clears its edges when asked, analyses it as a binary picture
// and prints "count=N mean_ratio=R" and then one line per particle: the size in
// the general number format with a point as separator, a tab, the count.
#include "core/NumberText.h"
#include "image/Pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace druvik;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // for the image format plug-ins
    QImageReader::setAllocationLimit(0);
    std::vector<std::string> args;
    bool clearEdges = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--clear-edges")
            clearEdges = true;
        else
            args.push_back(arg);
    }
    long long mode = 0;
    long double k = 1;
    if (args.empty() || args.size() > 3 || (args.size() > 1 && !ParseInt(args[1], mode)) ||
        (args.size() > 2 && (!ParseNumber(args[2], k, '.') || k < 0))) {
        std::fprintf(stderr, "usage: analyze-file PICTURE [MODE] [K] [--clear-edges]\n"
                             "  MODE 0 linear size (default), 1 area, 2 perimeter; K micrometres per pixel (default 1)\n");
        return 2;
    }
    QImage picture(QString::fromStdString(args[0]));
    if (picture.isNull()) {
        std::fprintf(stderr, "analyze-file: cannot read the picture %s\n", args[0].c_str());
        return 1;
    }
    picture.convertTo(QImage::Format_RGB32);

    try {
        TPictures pictures;
        if (clearEdges)
            pictures.ClearEdges(picture);
        auto sample = std::make_unique<TSizeSample>();
        Real48 meanRatio;
        pictures.AnalyzeBinary(*sample, int(mode), Real48(k), meanRatio, picture);
        SetDecimalSeparator('.');
        std::printf("count=%d mean_ratio=%s\n", sample->Count, FormatGeneral(meanRatio).c_str());
        for (int i = 1; i <= sample->Count; ++i)
            std::printf("%s\t%u\n", FormatGeneral(sample->Values[size_t(i)]).c_str(), sample->Counts[size_t(i)]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "analyze-file: %s\n", e.what());
        return 1;
    }
    return 0;
}
