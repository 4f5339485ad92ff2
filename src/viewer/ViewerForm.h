#pragma once
// The viewer's one window: the number of the plug-in library's user functions and
// their names, in record order, so the user sees which index to choose in Druvik2.
#include "FunctionsLibrary.h"

#include <QWidget>

class QListWidget;
class QPushButton;

namespace d2view {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const TAddFunctionsSource& Source, QWidget* parent = nullptr);

    // Fills the list from the library.
    void FormCreate();
    // Decodes a name record: its length byte, then that many Windows-1251 characters.
    static QString DecodeName(const TAddFunctionName& Record);

    QListWidget* ListBox = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    TAddFunctionsSource FSource;
};

} // namespace d2view
