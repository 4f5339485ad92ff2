// The scan settings dialog built from the test backend's options, and what its values do.
#include "ScannerFixture.h"

#include <sane/saneopts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QUtf8StringView>

#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>

// QString in gtest's messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace druvik {
namespace {

using acquisition::ScanOptionsDlg;
using test::Settings;

class ScanOptionsDlgTest : public test::ScannerFixture {
protected:
    template <class T>
    static T* Control(ScanOptionsDlg& d, const char* name)
    {
        auto* w = qobject_cast<T*>(d.Editor(QString::fromLatin1(name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void SetDouble(ScanOptionsDlg& d, const char* name, double v)
    {
        if (auto* spin = Control<QDoubleSpinBox>(d, name))
            spin->setValue(v);
    }
    static void Choose(ScanOptionsDlg& d, const char* name, const QByteArray& value)
    {
        if (auto* box = Control<QComboBox>(d, name)) {
            const int i = box->findData(value);
            ASSERT_NE(i, -1) << name << " " << value.constData();
            box->setCurrentIndex(i);
        }
    }
    static QByteArray Chosen(ScanOptionsDlg& d, const char* name)
    {
        auto* box = Control<QComboBox>(d, name);
        return box ? box->currentData().toByteArray() : QByteArray();
    }
    // How many of every fourth pixel in both directions are not grey.
    static int Colourful(const QImage& picture)
    {
        int coloured = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4) {
                const QRgb p = picture.pixel(x, y);
                coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
            }
        return coloured;
    }
    static bool InGroup(const QWidget* group, QWidget* w) { return w != nullptr && group->isAncestorOf(w); }

    // Scans once with the dialog set by set, through the main window's command.
    QImage Scan(std::function<void(ScanOptionsDlg&)> set)
    {
        const int before = Windows();
        AcceptScan(std::move(set));
        form->GetImage();
        EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
        if (Windows() != before + 1)
            return {};
        return form->ActiveImageForm()->Picture;
    }
};

TEST_F(ScanOptionsDlgTest, ShowsTheDevicesOptionsWithTheirRangesListsAndUnits)
{
    Configure("test\n");
    StartProgram();
    AcceptScan([](ScanOptionsDlg& d) {
        // The scan's own settings first, each from the device's descriptor.
        for (const char* name : {"mode", "depth", "resolution", "source", "tl-x", "tl-y", "br-x", "br-y"})
            EXPECT_TRUE(InGroup(d.MainGroup, d.Editor(QString::fromLatin1(name)))) << name;
        auto* mode = Control<QComboBox>(d, "mode");
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->count(), 2);
        EXPECT_EQ(mode->itemData(0).toByteArray(), "Gray");
        EXPECT_EQ(mode->itemData(1).toByteArray(), "Color");
        EXPECT_EQ(mode->currentData().toByteArray(), "Gray");
        auto* depth = Control<QComboBox>(d, "depth");
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->count(), 3);
        // The test backend gives its depth no unit.
        EXPECT_EQ(depth->itemText(2), QStringLiteral("16"));
        EXPECT_EQ(depth->itemData(2).toInt(), 16);
        EXPECT_EQ(depth->currentText(), QStringLiteral("8"));
        auto* resolution = Control<QDoubleSpinBox>(d, "resolution");
        ASSERT_NE(resolution, nullptr);
        EXPECT_EQ(resolution->minimum(), 1.0);
        EXPECT_EQ(resolution->maximum(), 1200.0);
        EXPECT_EQ(resolution->singleStep(), 1.0);
        EXPECT_EQ(resolution->suffix(), QStringLiteral(" т/дюйм"));
        EXPECT_EQ(resolution->value(), 254.0);
        auto* brx = Control<QDoubleSpinBox>(d, "br-x");
        ASSERT_NE(brx, nullptr);
        EXPECT_EQ(brx->maximum(), 200.0);
        EXPECT_EQ(brx->suffix(), QStringLiteral(" мм"));
        EXPECT_EQ(brx->value(), 64.0);

        // The device's other settable options in their own group, each as its kind asks.
        EXPECT_TRUE(InGroup(d.OtherGroup, Control<QComboBox>(d, "test-picture")));
        EXPECT_TRUE(InGroup(d.OtherGroup, Control<QCheckBox>(d, "hand-scanner")));
        EXPECT_TRUE(InGroup(d.OtherGroup, Control<QSpinBox>(d, "ppl-loss")));
        EXPECT_TRUE(InGroup(d.OtherGroup, Control<QPushButton>(d, "print-options")));
        EXPECT_EQ(Control<QSpinBox>(d, "ppl-loss")->suffix(), QStringLiteral(" пикс."));
        // Inactive options are there but cannot be changed.
        auto* threePass = Control<QCheckBox>(d, "three-pass");
        ASSERT_NE(threePass, nullptr);
        EXPECT_FALSE(threePass->isEnabled());
        EXPECT_TRUE(Control<QCheckBox>(d, "hand-scanner")->isEnabled());
        // A button does its work on the device and changes nothing else.
        Control<QPushButton>(d, "print-options")->click();
    });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
}

TEST_F(ScanOptionsDlgTest, OptionsTheDeviceReloadsFollowItsChanges)
{
    Configure("test\n");
    StartProgram();
    CancelScan([](ScanOptionsDlg& d) {
        auto* threePass = Control<QCheckBox>(d, "three-pass");
        auto* invert = Control<QCheckBox>(d, "invert-endianess");
        ASSERT_TRUE(threePass && invert);
        EXPECT_FALSE(threePass->isEnabled());
        EXPECT_FALSE(invert->isEnabled());
        // A colour mode makes the three-pass choice active, 16 bits the byte-order choice.
        Choose(d, "mode", "Color");
        threePass = Control<QCheckBox>(d, "three-pass");
        ASSERT_NE(threePass, nullptr);
        EXPECT_TRUE(threePass->isEnabled());
        if (auto* depth = Control<QComboBox>(d, "depth"))
            depth->setCurrentIndex(depth->findData(16));
        invert = Control<QCheckBox>(d, "invert-endianess");
        ASSERT_NE(invert, nullptr);
        EXPECT_TRUE(invert->isEnabled());
        // And back.
        Choose(d, "mode", "Gray");
        EXPECT_FALSE(Control<QCheckBox>(d, "three-pass")->isEnabled());
    });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    EXPECT_EQ(Windows(), 0);
}

// The picture is as large as the chosen resolution and area make it: pixels = mm / 25.4 × dpi.
TEST_F(ScanOptionsDlgTest, ResolutionAndAreaGiveThePictureSize)
{
    struct Case {
        double resolution, tlx, tly, brx, bry;
        QSize size;
    };
    const Case cases[] = {
        {254, 0, 0, 64, 48, {640, 480}},
        {127, 0, 0, 64, 48, {320, 240}},
        {254, 10, 20, 42, 44, {320, 240}},
        {100, 0, 0, 127, 127, {500, 500}},
        {50, 25, 25, 76, 127, {100, 200}},
    };
    Configure("test\n");
    StartProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        SCOPED_TRACE(c.brx);
        const QImage picture = Scan([&c](ScanOptionsDlg& d) {
            SetDouble(d, "resolution", c.resolution);
            SetDouble(d, "tl-x", c.tlx);
            SetDouble(d, "tl-y", c.tly);
            SetDouble(d, "br-x", c.brx);
            SetDouble(d, "br-y", c.bry);
        });
        EXPECT_EQ(picture.size(), c.size);
    }
}

// What the program sets as the resolution, over a device whose resolution reads 0.5 dpi
// until something is set.
struct ResolutionSpy {
    static bool IsResolution(SANE_Handle h, SANE_Int option)
    {
        const SANE_Option_Descriptor* d = acquisition::LibraryCalls().get_option_descriptor(h, option);
        return d != nullptr && d->name != nullptr && std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) == 0;
    }
    static inline bool set = false;
    static inline SANE_Word setTo = 0;
};

// A device whose resolution lies below its own range (as the test device's does when
// left to its defaults): the field shows the lowest resolution of the range, and the
// scan of the dialog as it opens is made with that resolution, not with the one hidden.
TEST_F(ScanOptionsDlgTest, AValueOutsideItsRangeIsScannedAsTheFieldShowsIt)
{
    ResolutionSpy::set = false;
    static acquisition::SaneCalls calls; // in use until the fixture ends the program
    calls = acquisition::LibraryCalls();
    calls.control_option = [](SANE_Handle h, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
        if (ResolutionSpy::IsResolution(h, option)) {
            if (action == SANE_ACTION_GET_VALUE && !ResolutionSpy::set) {
                *static_cast<SANE_Word*>(value) = SANE_FIX(0.5); // below the range 1..1200
                return SANE_STATUS_GOOD;
            }
            if (action == SANE_ACTION_SET_VALUE) {
                ResolutionSpy::set = true;
                ResolutionSpy::setTo = *static_cast<SANE_Word*>(value);
            }
        }
        return acquisition::LibraryCalls().control_option(h, option, action, value, info);
    };
    Configure("test\n");
    acquisition::SetScannerCalls(&calls);
    StartProgram();
    double shown = 0;
    Scan([&](ScanOptionsDlg& d) {
        if (auto* spin = Control<QDoubleSpinBox>(d, "resolution"))
            shown = spin->value();
    });
    EXPECT_EQ(shown, 1.0);
    ASSERT_TRUE(ResolutionSpy::set) << "the resolution the device held was scanned, not the one shown";
    EXPECT_EQ(ResolutionSpy::setTo, SANE_FIX(1.0));
}

// The same colour pattern scanned in grey and in colour.
TEST_F(ScanOptionsDlgTest, TheModeGivesAGreyOrAColourPicture)
{
    Configure("test\n", Settings("test-picture \"Color pattern\"\n"));
    StartProgram();
    for (const QByteArray& mode : {QByteArray("Color"), QByteArray("Gray"), QByteArray("Color")}) {
        SCOPED_TRACE(mode.constData());
        const QImage picture = Scan([&mode](ScanOptionsDlg& d) { Choose(d, "mode", mode); });
        ASSERT_EQ(picture.size(), QSize(640, 480));
        if (mode == "Gray")
            EXPECT_EQ(Colourful(picture), 0);
        else
            EXPECT_GT(Colourful(picture), 100);
    }
}

// The next scan from a source starts with the values last accepted for it; a cancelled
// dialog keeps nothing, and the other source has its own values.
TEST_F(ScanOptionsDlgTest, AcceptedValuesStayForTheNextScanFromTheSource)
{
    Configure("test\n", Settings("test-picture \"Color pattern\"\n"));
    StartProgram();
    QImage picture = Scan([](ScanOptionsDlg& d) {
        Choose(d, "mode", "Color");
        SetDouble(d, "resolution", 127);
        if (auto* box = Control<QCheckBox>(d, "three-pass"))
            box->setChecked(true); // active only in colour: set again after the mode
    });
    EXPECT_EQ(picture.size(), QSize(320, 240));

    picture = Scan([](ScanOptionsDlg& d) {
        EXPECT_EQ(Chosen(d, "mode"), "Color");
        EXPECT_EQ(Control<QDoubleSpinBox>(d, "resolution")->value(), 127.0);
        auto* box = Control<QCheckBox>(d, "three-pass");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
    });
    EXPECT_EQ(picture.size(), QSize(320, 240));
    EXPECT_GT(Colourful(picture), 100);

    // A cancelled dialog changes nothing kept.
    CancelScan([](ScanOptionsDlg& d) { SetDouble(d, "resolution", 50); });
    form->GetImage();
    picture = Scan([](ScanOptionsDlg& d) { EXPECT_EQ(Control<QDoubleSpinBox>(d, "resolution")->value(), 127.0); });
    EXPECT_EQ(picture.size(), QSize(320, 240));

    // The second device starts from its own settings.
    ASSERT_TRUE(acquisition::SelectSource("test:1"));
    picture = Scan([](ScanOptionsDlg& d) {
        EXPECT_EQ(Control<QDoubleSpinBox>(d, "resolution")->value(), 254.0);
        EXPECT_EQ(Chosen(d, "mode"), "Gray");
    });
    EXPECT_EQ(picture.size(), QSize(640, 480));
}

// Building the dialog reads the number of options once and each option's value once
// (each read is a round trip to a networked scanner); a change after which the device
// asks for its options to be read anew reads them all, and the count, once more.
TEST_F(ScanOptionsDlgTest, TheDialogReadsEachOptionOnce)
{
    Configure("test\n", Settings("enable-test-options true\n"));
    StartProgram();
    test::WatchingLibrary library;
    CancelScan([&library](ScanOptionsDlg& d) {
        EXPECT_EQ(library.reads[0], 1);
        EXPECT_EQ(library.MostReads(), 1);
        EXPECT_GT(library.Reads(), 30); // the options were read at all
        Choose(d, "mode", "Color"); // the test device asks for a reload
        EXPECT_EQ(library.reads[0], 2);
        EXPECT_LE(library.MostReads(), 2);
        // A change without a reload reads only what it changed.
        const int before = library.Reads();
        SetDouble(d, "resolution", 100);
        EXPECT_EQ(library.reads[0], 2);
        EXPECT_LE(library.Reads(), before + 1);
    });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
}

// A fixed-point value goes to the device as the nearest value a SANE_Fixed holds to what
// the field shows, and no field offers a number beyond what it holds.
TEST_F(ScanOptionsDlgTest, FixedPointValuesGoToTheDeviceAsShown)
{
    constexpr double Step = 1.0 / (1 << SANE_FIXED_SCALE_SHIFT);
    Configure("test\n", Settings("enable-test-options true\n"));
    StartProgram();
    test::WatchingLibrary library;
    CancelScan([&library](ScanOptionsDlg& d) {
        auto* free = Control<QDoubleSpinBox>(d, "fixed"); // no range
        auto* ranged = Control<QDoubleSpinBox>(d, "fixed-constraint-range"); // -42.17 .. 32767.9999
        ASSERT_TRUE(free && ranged);
        ASSERT_TRUE(free->isEnabled() && ranged->isEnabled());
        EXPECT_EQ(free->minimum(), -32768.0);
        EXPECT_LE(free->maximum(), SANE_UNFIX(INT_MAX));
        EXPECT_GT(free->maximum(), 32767.0);
        EXPECT_LE(ranged->maximum(), SANE_UNFIX(INT_MAX));

        struct Case {
            QDoubleSpinBox* field;
            const char* name;
            double value;
        };
        for (const Case& c : {Case{free, "fixed", 0.3}, Case{free, "fixed", -0.3}, Case{free, "fixed", 1234.56},
                              Case{free, "fixed", free->maximum()}, Case{free, "fixed", free->minimum()},
                              Case{free, "fixed", 0.01}}) {
            SCOPED_TRACE(c.value);
            c.field->setValue(c.value);
            const QByteArray set = library.lastSet[c.name];
            ASSERT_EQ(set.size(), qsizetype(sizeof(SANE_Word)));
            SANE_Word w = 0;
            std::memcpy(&w, set.constData(), sizeof w);
            EXPECT_LE(std::fabs(SANE_UNFIX(w) - c.field->value()), Step / 2) << SANE_UNFIX(w);
            EXPECT_NEAR(c.field->value(), c.value, 0.005);
        }
        // The top of a range that the field rounds up to 32768: the device gets the top of
        // its range, not a number wrapped round to the bottom.
        ranged->setValue(ranged->maximum());
        SANE_Word w = 0;
        ASSERT_EQ(library.lastSet["fixed-constraint-range"].size(), qsizetype(sizeof w));
        std::memcpy(&w, library.lastSet["fixed-constraint-range"].constData(), sizeof w);
        EXPECT_GT(SANE_UNFIX(w), 32760.0);
        EXPECT_GT(ranged->value(), 32760.0);
    });
    form->GetImage();
    EXPECT_EQ(scanDialogs, 1);
    EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
}

// A text longer than the option holds is cut where a character ends, and the field shows
// what the device took.
TEST_F(ScanOptionsDlgTest, ATextIsCutWhereACharacterEnds)
{
    Configure("test\n", Settings("enable-test-options true\n"));
    StartProgram();
    test::WatchingLibrary library;
    CancelScan([&library](ScanOptionsDlg& d) {
        auto* edit = Control<QLineEdit>(d, "string");
        ASSERT_NE(edit, nullptr);
        const int room = edit->maxLength(); // bytes the option holds before its ending zero
        ASSERT_GT(room, 4);
        const QString a(room - 3, QLatin1Char('a'));
        struct Case {
            QString typed;
            QString taken;
        };
        const Case cases[] = {
            {a + QStringLiteral("bbж"), a + QStringLiteral("bb")},   // ж would need one byte more
            {a + QStringLiteral("bж"), a + QStringLiteral("bж")},    // just fits
            {a + QStringLiteral("b€"), a + QStringLiteral("b")},     // three bytes, two left
            {a + QStringLiteral("€"), a + QStringLiteral("€")},
            {a + QStringLiteral("ж😀"), a + QStringLiteral("ж")},     // four bytes, two left
            {QStringLiteral("Ёлка"), QStringLiteral("Ёлка")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            edit->setText(c.typed);
            emit edit->editingFinished();
            const QByteArray set = library.lastSet["string"];
            const QByteArray sent = set.left(set.indexOf('\0'));
            EXPECT_EQ(QString::fromUtf8(sent), c.taken);
            EXPECT_TRUE(QUtf8StringView(sent).isValidUtf8());
            EXPECT_EQ(edit->text(), c.taken);
        }
    });
    form->GetImage();
    EXPECT_TRUE(scope.dialogs.messages.isEmpty()) << scope.dialogs.messages.join('\n').toStdString();
}

// The standard scan modes in the program's own words, whatever the library's translations
// call them; other modes as the device names them. The device gets its own values.
TEST_F(ScanOptionsDlgTest, ScanModesHaveTheProgramsOwnNames)
{
    Configure("test\n");
    StartProgram();
    const auto shownModes = [this](std::vector<const char*> modes) {
        test::WatchingLibrary library(std::move(modes));
        QStringList texts;
        QList<QByteArray> values;
        CancelScan([&](ScanOptionsDlg& d) {
            if (auto* box = Control<QComboBox>(d, "mode"))
                for (int i = 0; i < box->count(); ++i) {
                    texts << box->itemText(i);
                    values << box->itemData(i).toByteArray();
                }
        });
        form->GetImage();
        EXPECT_EQ(values.size(), texts.size());
        return std::make_pair(texts, values);
    };
    const std::vector<const char*> modes = {"Lineart", "Gray", "Color", "Halftone", "Color Lineart"};
    const QStringList own = {QStringLiteral("Черно-белый (1 бит)"), QStringLiteral("Оттенки серого"),
                             QStringLiteral("Цветной")};
    auto [texts, values] = shownModes(modes);
    EXPECT_EQ(texts, own + (QStringList{acquisition::ScannerText("Halftone"), acquisition::ScannerText("Color Lineart")}));
    EXPECT_EQ(values, (QList<QByteArray>{"Lineart", "Gray", "Color", "Halftone", "Color Lineart"}));
    // The test device's own two modes.
    std::tie(texts, values) = shownModes({});
    EXPECT_EQ(texts, (QStringList{own[1], own[2]}));
    EXPECT_EQ(values, (QList<QByteArray>{"Gray", "Color"}));

    test::RussianMessages russian;
    if (!russian.Available())
        GTEST_SKIP() << "the scanner library's Russian messages are not installed";
    std::tie(texts, values) = shownModes(modes);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.mid(0, 3), own);
    EXPECT_EQ(texts[3], acquisition::ScannerText("Halftone"));
    EXPECT_NE(texts[3], QStringLiteral("Halftone"));
    EXPECT_FALSE(texts.contains(acquisition::ScannerText("Gray"))) << "the library's name of the grey mode";
}

// The heading of the device's mode group is not shown again under the other options,
// whose fields stay; the other groups keep their headings.
TEST_F(ScanOptionsDlgTest, TheModeHeadingIsShownOnce)
{
    const auto labels = [](ScanOptionsDlg& d) {
        QStringList texts;
        for (QLabel* label : d.findChildren<QLabel*>())
            if (label->isVisibleTo(&d))
                texts << label->text().remove(QRegularExpression(QStringLiteral(":$")));
        return texts;
    };
    const auto check = [&](const QString& mode, const QString& special) {
        CancelScan([&](ScanOptionsDlg& d) {
            const QStringList texts = labels(d);
            EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(mode)),
                                                      QRegularExpression::CaseInsensitiveOption))
                          .size(),
                      1)
                << texts.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(texts.contains(special)) << texts.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(InGroup(d.OtherGroup, Control<QCheckBox>(d, "hand-scanner")));
            EXPECT_TRUE(InGroup(d.OtherGroup, Control<QComboBox>(d, "three-pass-order")));
        });
        form->GetImage();
    };
    Configure("test\n");
    StartProgram();
    check(QStringLiteral("Scan mode"), QStringLiteral("Special Options"));
    test::RussianMessages russian;
    if (!russian.Available())
        GTEST_SKIP() << "the scanner library's Russian messages are not installed";
    check(QStringLiteral("Режим сканирования"), QStringLiteral("Специальные параметры"));
    EXPECT_EQ(scanDialogs, 2);
}

} // namespace
} // namespace druvik
