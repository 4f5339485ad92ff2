#pragma once
// The main window: the multiple-document frame of Druvik2.
#include <QMainWindow>

class QMdiArea;

namespace druvik {

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QMdiArea* MdiArea = nullptr;
};

extern TForm1* Form1;

} // namespace druvik
