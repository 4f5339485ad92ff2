#pragma once
// The pictures of the main window's tool bar buttons, drawn in code.
#include <QIcon>

namespace druvik {

enum class ToolIconKind { New, Open, OpenAdd, Save, GetImage, Cut, Copy, Paste, Calc, FormStat, Info };

QIcon ToolIcon(ToolIconKind kind);

} // namespace druvik
