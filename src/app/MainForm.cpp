#include "MainForm.h"

#include "AboutBox.h"
#include "AddFunctions.h"
#include "DlgCalc.h"
#include "ImageForm.h"
#include "KalibrDlg.h"
#include "ParamDlg.h"
#include "core/FpErrors.h"
#include "core/NumberText.h"
#include "files/SettingsFile.h"
#include "app/PictureMessage.h"
#include "app/ProgramHold.h"
#include "image/PictureDecoding.h"
#include "image/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/FormLook.h"
#include "platform/SpeedButton.h"
#include "platform/MdiChild.h"
#include "statistics/StatForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace druvik {

TForm1* Form1 = nullptr;
TPictures* AppPictures = nullptr;

namespace {

const char* const Options = "Options";

// Reads a stored value as the string it was written as. An INI value holding an
// unquoted comma reads back as a list; its parts are joined again.
QString StoredText(QSettings& settings, const QString& key, const QString& fallback)
{
    const QVariant value = settings.value(key, fallback);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// A calibration: a positive finite number in the six-byte range, with the locale's
// separator or, when otherSeparator (settings written under another locale), the other one.
bool ParseCalibration(const QString& text, Real48& result, bool otherSeparator)
{
    const std::string s = text.toStdString();
    long double value = 0;
    const char own = DecimalSeparator();
    const char other = own == ',' ? '.' : ',';
    if (!ParseNumber(s, value, own) && !(otherSeparator && ParseNumber(s, value, other)))
        return false;
    if (!(value > 0) || !std::isfinite(value))
        return false;
    try {
        const Real48 stored(value);
        if (!(static_cast<long double>(stored) > 0))
            return false; // below the six-byte range: stored as 0
        result = stored;
        return true;
    } catch (const std::exception&) {
        return false; // beyond the six-byte range
    }
}

} // namespace

QString SettingsNotReadText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось прочитать настройки из файла\n%1:\n%2\n"
                          "Программа начинает работу с настройками по умолчанию.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

QString SettingsNotWrittenText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось записать настройки в файл\n%1:\n%2\n"
                          "Калибровка и параметры этого сеанса не сохранены.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

namespace {

bool ParseIndex(const QString& text, int& result)
{
    long long value = 0;
    if (!ParseInt(text.toStdString(), value))
        return false;
    result = static_cast<int>(value);
    return true;
}

} // namespace

TForm1::TForm1(const QStringList& Params, QWidget* parent) : QMainWindow(parent), FParams(Params)
{
    // Form1 names the main window already while it is being created.
    Form1 = this;
    HoldProgramDuringLoads();
    setWindowTitle(QStringLiteral("Druvik 2"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BarMain = new QWidget(central);
    BarMain->setObjectName(QStringLiteral("BarMain"));
    BarMain->setFixedHeight(29);
    layout->addWidget(BarMain);

    MdiArea = new QMdiArea(central);
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(MdiArea, 1);

    Panel3 = new QWidget(central);
    Panel3->setFixedHeight(19);
    auto* statusLayout = new QHBoxLayout(Panel3);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QLabel(Panel3);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setIndent(4);
    statusLayout->addWidget(Panel1);
    layout->addWidget(Panel3);

    setCentralWidget(central);
    BuildMenus();
    BuildToolBar();

    // The children learn of their activation from the frame, whatever else has the focus.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TForm1::ActiveChildChanged);

    FormCreate();
}

TForm1::~TForm1()
{
    if (!FClosed)
        FormClose();
    // The children go before the rest of the window, with nothing left to tell them.
    QObject::disconnect(MdiArea, nullptr, this, nullptr);
    delete MdiArea;
    MdiArea = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

// ---------------------------------------------------------------------------
// Menus and tool bar

void TForm1::BuildMenus()
{
    auto item = [this](QMenu* menu, const QString& caption, const QString& hint, const QKeySequence& shortcut,
                       void (TForm1::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setStatusTip(hint);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, [this, handler, name = QString(caption).remove(QLatin1Char('&'))] {
            Guarded([this, handler] { (this->*handler)(); }, name);
        });
        return action;
    };
    QMenuBar* bar = menuBar();

    SubFile = bar->addMenu(QStringLiteral("&Файл"));
    SubFile->menuAction()->setStatusTip(QStringLiteral("Операции с файлами"));
    ItemNew = item(SubFile, QStringLiteral("Создать"), QStringLiteral("Создать новый файл"), {}, &TForm1::NewFile);
    ItemOpen = item(SubFile, QStringLiteral("Открыть"), QStringLiteral("Открыть файл"), QKeySequence(Qt::CTRL | Qt::Key_O),
                    &TForm1::Open);
    ItemOpenAdd = item(SubFile, QStringLiteral("Объединить"), QStringLiteral("Открыть файлы с объединением"), {},
                       &TForm1::OpenAdd);
    ItemSave = item(SubFile, QStringLiteral("Сохранить"), QStringLiteral("Сохранить  файл из активного окна"),
                    QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::Save);
    ItemClose = item(SubFile, QStringLiteral("Закрыть"), QStringLiteral("Закрыть файл"), {}, &TForm1::ItemCloseClick);
    ItemLine1 = SubFile->addSeparator();
    ItemGetImage = item(SubFile, QStringLiteral("Получить"), QStringLiteral("Получить изображение из TWAIN"), {},
                        &TForm1::GetImage);
    ItemSelectTwain = item(SubFile, QStringLiteral("Выбрать источник"), QStringLiteral("Выбрать источник TWAIN"), {},
                           &TForm1::SelectTwainClick);
    ItemLine2 = SubFile->addSeparator();
    ItemExit = item(SubFile, QStringLiteral("Выход"), QStringLiteral("Выход из программы"),
                    QKeySequence(Qt::ALT | Qt::Key_F4), &TForm1::ItemExitClick);

    SubRed = bar->addMenu(QStringLiteral("П&равка"));
    SubRed->menuAction()->setStatusTip(QStringLiteral("Правка"));
    ItemUndo = item(SubRed, QStringLiteral("Отменить"), QStringLiteral("Отменить последнюю операцию"), {},
                    &TForm1::ItemUndoClick);
    ItemUndo->setEnabled(false);
    ItemLine3 = SubRed->addSeparator();
    ItemCut = item(SubRed, QStringLiteral("Вырезать"), QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X),
                   &TForm1::ItemCutClick);
    ItemCopy = item(SubRed, QStringLiteral("Копировать"), QStringLiteral("Копировать"),
                    QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::ItemCopyClick);
    ItemPaste = item(SubRed, QStringLiteral("Вставить"), QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V),
                     &TForm1::ItemPasteClick);

    SubService = bar->addMenu(QStringLiteral("&Сервис"));
    SubService->menuAction()->setStatusTip(QStringLiteral("Сервис"));
    ItemCalc = item(SubService, QStringLiteral("Калькулятор"), QStringLiteral("Калькулятор"), {}, &TForm1::CalcClick);
    ItemCalc->setCheckable(true);
    ItemFormStat = item(SubService, QStringLiteral("Формирование выборки"),
                        QStringLiteral("Формирование выборки с указанными параметрами"), {}, &TForm1::FormStat);
    ItemParam = item(SubService, QStringLiteral("Параметры"), QStringLiteral("Установка параметров системы"), {},
                     &TForm1::ItemParamClick);
    ItemKalibr = item(SubService, QStringLiteral("Калибровка"), QStringLiteral("Введение калибровочного коэффициента"),
                      {}, &TForm1::Kalibr);

    SubWin = bar->addMenu(QStringLiteral("&Окно"));
    ItemCascade = item(SubWin, QStringLiteral("Р&асположить все"), QString(), {}, &TForm1::ItemCascadeClick);
    ItemTile = item(SubWin, QStringLiteral("&Разделить"), QString(), {}, &TForm1::ItemTileClick);
    // The list of open child windows follows the two items.
    connect(SubWin, &QMenu::aboutToShow, this, &TForm1::FillWindowList);

    SubInfo = bar->addMenu(QStringLiteral("Ин&формация"));
    SubInfo->menuAction()->setStatusTip(QStringLiteral("Информация"));
    ItemInfo = item(SubInfo, QStringLiteral("О программе"), QStringLiteral("Информация о программе"), {},
                    &TForm1::ItemInfoClick);

    // A menu's own hint shows while the pointer or the keyboard is on its title and
    // while it opens; a closed menu leaves the status line empty.
    connect(bar, &QMenuBar::hovered, this, [this](QAction* action) { ShowHint(action->statusTip()); });
    for (QMenu* menu : {SubFile, SubRed, SubService, SubWin, SubInfo}) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            FOpenMenu = menu;
            ShowHint(menu->menuAction()->statusTip());
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            FOpenMenu = nullptr;
            ShowHint(QString());
        });
    }
}

void TForm1::BuildToolBar()
{
    int x = 3;
    auto button = [this, &x](const char* icon, const QString& hint, void (TForm1::*handler)()) {
        QToolButton* btn =
            SpeedButton(BarMain, QRect(x, 2, 25, 25), hint, ResourceIcon(QLatin1String(icon)), QSize(18, 18));
        connect(btn, &QToolButton::clicked, this,
                [this, handler, hint] { Guarded([this, handler] { (this->*handler)(); }, hint); });
        x += 25;
        return btn;
    };
    BtnNew = button("new", QStringLiteral("Создать новый файл"), &TForm1::NewFile);
    BtnOpen = button("open", QStringLiteral("Открыть"), &TForm1::Open);
    BtnOpenAdd = button("open-add", QStringLiteral("Объединить"), &TForm1::OpenAdd);
    BtnSave = button("save", QStringLiteral("Сохранить"), &TForm1::Save);
    BtnGetImage = button("get-image", QStringLiteral("Получить"), &TForm1::GetImage);
    BtnCut = button("cut", QStringLiteral("Вырезать"), &TForm1::ItemCutClick);
    BtnCopy = button("copy", QStringLiteral("Копировать"), &TForm1::ItemCopyClick);
    BtnPaste = button("paste", QStringLiteral("Вставить"), &TForm1::ItemPasteClick);
    BtnCalc = button("calc", QStringLiteral("Калькулятор"), &TForm1::CalcClick);
    BtnCalc->setCheckable(true);
    BtnFormStat = button("form-stat", QStringLiteral("Формирование выборки с указанными параметрами"),
                         &TForm1::FormStat);
    BtnInfo = button("info", QStringLiteral("О программе"), &TForm1::ItemInfoClick);
}

void TForm1::FillWindowList()
{
    // Everything after the two arrangement items is the window list of the last showing.
    const QList<QAction*> actions = SubWin->actions();
    for (QAction* action : actions)
        if (action != ItemCascade && action != ItemTile) {
            SubWin->removeAction(action);
            action->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = MdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    SubWin->addSeparator();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        QString caption = window->windowTitle();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption)
                                         : QStringLiteral("%1 %2").arg(number).arg(caption);
        QAction* action = SubWin->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == FActiveChild);
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            Guarded([this, target] {
                if (target) {
                    if (target->isMinimized())
                        target->showNormal();
                    MdiArea->setActiveSubWindow(target);
                }
            });
        });
    }
}

// ---------------------------------------------------------------------------
// Life cycle

void TForm1::FormCreate()
{
    // The status line shows the hints: see event().
    AppPictures = new TPictures(std::make_unique<TPictureMessage>());
    FRasprLaw = 0;
    ImgCount = 0;
    SttCount = 0;
    ParamsGiven = !FParams.isEmpty();
    // Only a regular file is read: a pipe there would hold QSettings, and the program, for good.
    FSettingsFile = UserSettingsFileName(QStringLiteral("Druvik2"));
    QByteArray bytes;
    QString reason;
    if (ReadSettingsFile(FSettingsFile, bytes, reason) == SettingsFileState::Refused)
        AppDialogs().MessageBox(SettingsNotReadText(FSettingsFile, reason), QStringLiteral("Druvik 2"),
                                Dialogs::Icon::Warning, Dialogs::Ok);
    else
        RegIni = std::make_unique<QSettings>(FSettingsFile, QSettings::IniFormat);
    ReadSettings();
    Guarded([] { LoadAddFunctions(); });
}

void TForm1::ReadSettings()
{
    // Each value on its own: one that does not convert gets its default and the
    // others are still read. A settings file that could not be read gives the defaults.
    if (!RegIni) {
        KPix = Real48(1);
        SizeFlag = 0;
        AddFuncFlag = 0;
        return;
    }
    // Every section read first: QSettings looks a key up only in the section whose name sorts
    // just before it, so that a foreign one such as [Options/] or [Options/A] would hide ours.
    (void)RegIni->allKeys();
    RegIni->beginGroup(QLatin1String(Options));
    Real48 kpix(1);
    ParseCalibration(StoredText(*RegIni, QStringLiteral("KPix"), QStringLiteral("1")), kpix, true);
    KPix = kpix;
    SizeFlag = 0;
    ParseIndex(StoredText(*RegIni, QStringLiteral("SizeFlag"), QStringLiteral("0")), SizeFlag);
    AddFuncFlag = 0;
    ParseIndex(StoredText(*RegIni, QStringLiteral("AddFuncFlag"), QStringLiteral("0")), AddFuncFlag);
    RegIni->endGroup();
}

void TForm1::WriteSettings()
{
    if (FSettingsFile.isEmpty())
        return;
    // The file is written by the program, whole or not at all: QSettings would replace it
    // by an empty one on a full disk and call that a success, and would drop what it does
    // not own (comments, values of other types). Only the four values of the program are
    // put into the file; every other line of it stays as it is. Nothing is set in a
    // QSettings, so none writes the file itself.
    const QString options = QLatin1String(Options) + QLatin1Char('/');
    QMap<QString, QVariant> values;
    values.insert(options + QStringLiteral("KPix"), QString::fromStdString(FormatGeneral(KPix)));
    values.insert(options + QStringLiteral("Druvik2Directory"),
                  QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator());
    values.insert(options + QStringLiteral("SizeFlag"), QString::number(SizeFlag));
    values.insert(options + QStringLiteral("AddFuncFlag"), QString::number(AddFuncFlag));
    // A read-only file or folder, a folder that cannot be created, a full disk: the
    // calibration would be lost without a word.
    QString reason;
    if (!WriteSettingsFile(FSettingsFile, values, reason))
        AppDialogs().MessageBox(SettingsNotWrittenText(FSettingsFile, reason), QStringLiteral("Druvik 2"),
                                Dialogs::Icon::Warning, Dialogs::Ok);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TForm1::UpdateMenu, Qt::UniqueConnection);
    if (DlgCalc != nullptr)
        connect(DlgCalc, &TDlgCalc::VisibilityChanged, this, &TForm1::UpdateMenu, Qt::UniqueConnection);
    if (ParamsGiven) {
        // A file that cannot be read is reported and the later ones still open.
        for (const QString& param : std::as_const(FParams))
            Guarded([this, &param] { OpenData(param); }, QStringLiteral("Открыть"));
    }
    if (ParamDlg != nullptr)
        for (int i = 0; i < AddFunctionsCount; ++i)
            ParamDlg->ListAddFunc->addItem(AddFunctionName(i));
    UpdateMenu();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A user function or a picture load still running: its helper is ended, without the
    // box of a stopped function, and the window closes once the call has returned.
    if (AddFunctionCallRunning() || PictureDecodingRunning()) {
        StopAddFunctionCall(true);
        StopPictureDecoding();
        event->ignore();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!FClosed)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    FClosed = true;
    WriteSettings();
    RegIni.reset();
    disconnect(MdiArea, &QMdiArea::subWindowActivated, this, &TForm1::UpdateMenu);
    if (DlgCalc != nullptr)
        disconnect(DlgCalc, &TDlgCalc::VisibilityChanged, this, &TForm1::UpdateMenu);
    delete AppPictures;
    AppPictures = nullptr;
    Guarded([] { FreeAddFunctions(); });
    emit Closed();
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // In an open menu with no item under the pointer, the menu's own hint stays.
        ShowHint(tip.isEmpty() && FOpenMenu ? FOpenMenu->menuAction()->statusTip() : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::ShowHint(const QString& hint)
{
    Panel1->setText(hint);
}

void TForm1::UpdateMenu()
{
    const bool e = ImgActive || SttActive;
    for (QAction* action : {ItemSave, ItemClose, ItemCut, ItemCopy, ItemPaste, ItemCascade, ItemTile})
        action->setEnabled(e);
    for (QToolButton* button : {BtnSave, BtnCut, BtnCopy, BtnPaste})
        button->setEnabled(e);
    const bool calcShown = DlgCalc != nullptr && DlgCalc->isVisible();
    ItemCalc->setChecked(calcShown);
    BtnCalc->setChecked(calcShown);
}

// ---------------------------------------------------------------------------
// Child windows

void TForm1::ActiveChildChanged(QMdiSubWindow* window)
{
    // No active child only because another top-level window has the focus: the
    // child stays the active one, as it does when that window returns.
    if (window == nullptr || window == FActiveChild)
        return;
    QPointer<QMdiSubWindow> previous = FActiveChild;
    FActiveChild = window;
    if (previous)
        if (auto* child = dynamic_cast<MdiChild*>(previous->widget()))
            child->FormDeactivate();
    if (auto* child = dynamic_cast<MdiChild*>(window->widget()))
        child->FormActivate();
}

QMdiSubWindow* TForm1::AddChild(QWidget* child, const QString& caption)
{
    child->setWindowTitle(caption);
    // The form's size is the client area it asks for; its window adds its frame, known
    // from the style before the area places the window and exactly once it is shown.
    const QSize client = child->testAttribute(Qt::WA_Resized) ? child->size() : child->sizeHint();
    auto* window = new QMdiSubWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWidget(child);
    QStyleOptionTitleBar title;
    title.initFrom(window);
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int top = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, window);
    window->resize(client + QSize(2 * border, top + border));
    MdiArea->addSubWindow(window);
    window->show();
    if (!window->isMaximized())
        window->resize(window->size() + client - child->size());
    // A new child is the active one as soon as it exists.
    MdiArea->setActiveSubWindow(window);
    if (FActiveChild != window)
        ActiveChildChanged(window);
    return window;
}

TImageForm* TForm1::CreateImgChild(const QString& Name, bool AutoName)
{
    auto* form = new TImageForm(this);
    QString caption = Name;
    if (AutoName) {
        ++ImgCount;
        caption = QStringLiteral("Image%1.bmp").arg(ImgCount);
    }
    form->Scale = 1.0;
    AddChild(form, caption);
    return form;
}

TStatForm* TForm1::CreateSttChild(const QString& Name, bool AutoName)
{
    auto* form = new TStatForm(this);
    QString caption = Name;
    if (AutoName) {
        ++SttCount;
        caption = QStringLiteral("Stat%1.dru").arg(SttCount);
    }
    AddChild(form, caption);
    return form;
}

TImageForm* TForm1::ActiveImageForm() const
{
    if (!FActiveChild || FActiveChild->isHidden())
        return nullptr;
    return qobject_cast<TImageForm*>(FActiveChild->widget());
}

TStatForm* TForm1::ActiveStatForm() const
{
    if (!FActiveChild || FActiveChild->isHidden())
        return nullptr;
    return qobject_cast<TStatForm*>(FActiveChild->widget());
}

void TForm1::SetSttActive(bool active)
{
    SttActive = active;
}

void TForm1::StatFormClosing(TStatForm* form)
{
    if (MesureStat == form)
        MesureStat = nullptr;
}

bool TForm1::ChartBars() const
{
    return ParamDlg == nullptr || ParamDlg->CheckBox1->isChecked();
}

bool TForm1::ChartCurves() const
{
    return ParamDlg == nullptr || ParamDlg->CheckBox2->isChecked();
}

// ---------------------------------------------------------------------------
// Commands

void TForm1::ItemCloseClick()
{
    if ((ImgActive || SttActive) && FActiveChild && !FActiveChild->isHidden())
        FActiveChild->close();
}

void TForm1::ItemExitClick()
{
    close();
}

void TForm1::ItemUndoClick()
{
    if (!ImgActive)
        return;
    TImageForm* form = ActiveImageForm();
    if (form == nullptr)
        return;
    // The step undoes an operation of one window: in any other window Undo does nothing
    // and the step stays for its own window.
    if (AppPictures != nullptr && AppPictures->CanUndo() && !AppPictures->CanUndoInto(form->Picture))
        return;
    if (AppPictures != nullptr) {
        AppPictures->UndoPicture(form->Picture);
        form->PictureChanged();
    }
    ItemUndo->setEnabled(false);
}

void TForm1::ItemCutClick()
{
    if (ImgActive)
        if (TImageForm* form = ActiveImageForm())
            form->Cut();
    if (SttActive)
        if (TStatForm* form = ActiveStatForm())
            form->Cut();
}

void TForm1::ItemCopyClick()
{
    if (ImgActive)
        if (TImageForm* form = ActiveImageForm())
            form->Copy();
    if (SttActive)
        if (TStatForm* form = ActiveStatForm())
            form->Copy();
}

void TForm1::ItemPasteClick()
{
    if (ImgActive)
        if (TImageForm* form = ActiveImageForm())
            form->Paste();
    if (SttActive)
        if (TStatForm* form = ActiveStatForm())
            form->Paste();
}

void TForm1::CalcClick()
{
    if (DlgCalc != nullptr) {
        if (DlgCalc->isVisible())
            DlgCalc->hide();
        else
            DlgCalc->show();
    }
    UpdateMenu();
}

void TForm1::ItemParamClick()
{
    if (ParamDlg == nullptr)
        return;
    TParamDlg::SelectIndex(ParamDlg->MesureFunc, SizeFlag);
    TParamDlg::SelectIndex(ParamDlg->RasprFunc, FRasprLaw);
    TParamDlg::SelectIndex(ParamDlg->ListAddFunc, AddFuncFlag);
    AppDialogs().Exec(ParamDlg);
    // OK and the close box alike hand the choices back.
    SizeFlag = TParamDlg::SelectedIndex(ParamDlg->MesureFunc);
    FRasprLaw = TParamDlg::SelectedIndex(ParamDlg->RasprFunc);
    AddFuncFlag = TParamDlg::SelectedIndex(ParamDlg->ListAddFunc);
}

void TForm1::ItemCascadeClick()
{
    MdiArea->cascadeSubWindows();
}

void TForm1::ItemTileClick()
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden() && !window->isMinimized())
            windows.append(window);
    if (windows.isEmpty())
        return;
    // Beyond a few windows, full-width strips grow too thin to use: the frame's own
    // tiling then arranges them in columns and rows.
    if (windows.size() > MaxTileStrips) {
        MdiArea->tileSubWindows();
        return;
    }
    // Horizontal strips: every window the full width of the frame, one below the other.
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(windows.size());
    const int height = area.height() / n;
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized())
            window->showNormal();
        const int top = area.top() + i * height;
        const int h = i == n - 1 ? area.height() - i * height : height;
        window->setGeometry(area.left(), top, area.width(), h);
    }
}

void TForm1::ItemInfoClick()
{
    if (AboutBox != nullptr)
        AppDialogs().Exec(AboutBox);
}

// ---------------------------------------------------------------------------
// Calibration, acquisition and sample generation

void TForm1::Kalibr()
{
    if (KalibrDlg == nullptr)
        return;
    KalibrDlg->KPixEdit->setText(QString::fromStdString(FormatFixed(KPix, 3, 3)));
    if (AppDialogs().Exec(KalibrDlg) != QDialog::Accepted)
        return;
    Real48 kpix;
    if (ParseCalibration(KalibrDlg->KPixEdit->text(), kpix, false))
        KPix = kpix;
    else
        AppDialogs().ShowMessage(QStringLiteral("Неверное значение коэффициента пересчета"));
    if (ImgActive)
        if (TImageForm* form = ActiveImageForm())
            form->DrawCalibrate();
    UpdateMenu();
}

} // namespace druvik
