/*
 * Shows in a fixed-size tool window what was read from the plug-in library: a line with the
 * reported count, a title line, then one line per name record. The constructor builds the list box
 * and Close button, centres the window, and fills the list through FormCreate from its own copy of
 * the FunctionsList.
 */
#include "ViewerForm.h"

#include <QFont>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <QStyledItemDelegate>


namespace d2view {

namespace {

// List lines of a fixed height.
class ItemHeight : public QStyledItemDelegate {
public:
    ItemHeight(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Keeps the default width and forces every line to the given height.
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

} // namespace

TForm1::TForm1(const FunctionsList& List, QWidget* parent) : QWidget(parent), FList(List)
{
    setWindowTitle(QStringLiteral("D2AddFunctions Viewer"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Closing this window ends the program, tool window or not.
    setAttribute(Qt::WA_QuitOnClose, true);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(329, 159);

    ListBox = new QListWidget(this);
    ListBox->setGeometry(8, 8, 313, 113);
    ListBox->setItemDelegate(new ItemHeight(13, ListBox));
    ListBox->setUniformItemSizes(true);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Закрыть"), this);
    BitBtn1->setGeometry(120, 128, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    // Without a primary screen, the window keeps whatever position the window system gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FormCreate();
}

QString TForm1::DecodeName(const TAddFunctionName& Record)
{
    // Decodes the record's Length bytes as windows-1251, or as Latin-1 when that codec is
    // unavailable.
    const QByteArrayView bytes(Record.Text, Record.Length);
    QStringDecoder decoder("windows-1251");
    QString name = decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        // Control characters become their visible symbols, so a byte 0x0A shows as U+240A. DEL
        // gets its own symbol, and the C1 range shows as the replacement character.
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u)); // the symbol for the control character
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u >= 0x80 && u < 0xA0)
            c = QChar(char16_t(0xFFFD));
    }
    return name;
}

void TForm1::FormCreate()
{
    // Clearing first means a second call rebuilds the list instead of appending to it.
    ListBox->clear();
    // Count is shown as the library returned it, so it can exceed the number of name records or be
    // negative.
    ListBox->addItem(QStringLiteral("Number of functions: ") + QString::number(FList.Count));
    ListBox->addItem(QStringLiteral("  List functions:"));
    for (const TAddFunctionName& record : FList.Names)
        ListBox->addItem(DecodeName(record));
}

} // namespace d2view
