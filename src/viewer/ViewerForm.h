#pragma once
// The viewer's one window: the number of the plug-in library's user functions and
// their names, in record order, so the user sees which index to choose in Druvik2.
#include "FunctionsReader.h"

#include <QWidget>

class QListWidget;
class QPushButton;

namespace d2view {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const FunctionsList& List, QWidget* parent = nullptr);

    // Fills the list from what the library reported.
    void FormCreate();
    // Decodes a name record: its length byte, then that many Windows-1251 characters,
    // control characters shown as their visible symbols (a line feed as U+240A), so that
    // every name is one line as it is.
    static QString DecodeName(const TAddFunctionName& Record);

    QListWidget* ListBox = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    FunctionsList FList;
};

} // namespace d2view
