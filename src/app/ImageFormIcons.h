#pragma once
// The pictures of the picture window's tool bar buttons, drawn in code.
#include <QIcon>

namespace druvik {

enum class ImageToolIconKind {
    Graph, Filtr, Negative, MirrorH, MirrorV, DiffImage, BandW, Gray, ClearRect, Select, Analis1, Analis2,
    UserFunction
};

QIcon ImageToolIcon(ImageToolIconKind kind);

} // namespace druvik
