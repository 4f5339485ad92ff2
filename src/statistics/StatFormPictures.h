#pragma once
// The pictures of the statistics window's tool-bar buttons, drawn in code.
#include <QIcon>
#include <QPixmap>

namespace druvik {

enum class StatPicture : int {
    DelSel,      // a blue table crossed out in red
    AddSel,      // a blue table with a red plus
    MeanSel,     // a blue sigma over a blue n, with a red slash
    SumSel,      // a blue sigma
    MinSel,      // MIN in blue, a red arrow pointing down
    MaxSel,      // MAX in blue, a red arrow pointing up
    FSel,        // a blue letter F
    Group,       // blue histogram bars
    CalcStat,    // histogram bars under a red bell curve
    ToExcel,     // a green spreadsheet
    ToWord,      // a blue word-processor page
    SaveResults, // a page with a red arrow into a diskette
};

constexpr int StatPictureSize = 20;

// The picture as drawn; greyed draws the variant of a disabled button.
QPixmap StatButtonPixmap(StatPicture which, bool greyed = false);
// The icon of a button: the picture, and its greyed variant for the disabled state.
QIcon StatButtonIcon(StatPicture which);

} // namespace druvik
