/*
 * Tests the particle-size distribution calculation and the window that runs it. CalcDistribution
 * is checked for its report lines, class fractions and densities, weighting by number or by
 * volume, trimming of empty end classes, fitted parameters against a JSON reference, the choice of
 * best law, and the chart it draws. TStatForm is then driven with a fake host and scripted
 * dialogs. Those tests cover the no-data message, cancelling, the report and chart appended to the
 * memo and clipboard, failure messages, and the layout of the weighting dialog.
 */
#include "core/Colors.h"
#include "core/FpErrors.h"
#include "statistics/Chart.h"
#include "statistics/DistribCalc.h"
#include "statistics/DlgCaseCalcDistrib.h"
#include "statistics/StatForm.h"
#include "statistics/StatHost.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace druvik;

namespace {

// Classes of 10 µm up to 80 µm: best fitted by Rosin-Rammler.
TSizeSample Grouped()
{
    // Counts total 100 and every class is 10 wide, so a class's fraction is its count over 100 and
    // its density a further tenth: class 4 gives 30 / 100 / 10 = 0.03.
    return test::MakeSample({{10, 2}, {20, 9}, {30, 21}, {40, 30}, {50, 18}, {60, 11}, {70, 6}, {80, 3}});
}

// Best fitted by the log-normal law.
TSizeSample LogNormalLike()
{
    // Class widths grow with the size, roughly 1.6 times per step, unlike the even steps of
    // Grouped.
    return test::MakeSample({{1.5, 4}, {2.5, 15}, {4, 33}, {6.5, 41}, {10, 25}, {16, 9}, {25, 2}});
}

// The helper's argument order (law before byVolume) differs from CalcDistribution's. Law 0 is the
// automatic choice, which the result replaces with the best law.
std::unique_ptr<DistribResult> Calc(const TSizeSample& s, int law = 0, bool byVolume = false, bool bars = true,
                                    bool curves = true)
{
    return std::make_unique<DistribResult>(CalcDistribution(s, byVolume, law, bars, curves));
}

// The file holds an array of objects matched by their "name" field. If it cannot be opened, the
// expectation fails but the test goes on and ends in ADD_FAILURE with an empty object, whose
// fields then read as 0.
QJsonObject Reference(const char* name)
{
    QFile file(test::DataPath(QStringLiteral("laws/fits.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const auto& item : QJsonDocument::fromJson(file.readAll()).array())
        if (item.toObject()["name"].toString() == QLatin1String(name))
            return item.toObject();
    ADD_FAILURE() << name;
    return {};
}

// Counts pixels of one exact colour, which tells red bars from green curves in whole-chart checks.
int CountColor(const QImage& image, TColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += PixelToColor(image.pixel(x, y)) == color;
    return n;
}

const char* const Titles[] = {"Паpаметpы pаспpеделения по фоpмуле Годена", "Паpаметpы pаспpеделения по фоpмуле Розина-Раммлеpа", "Паpаметpы pаспpеделения по Hоpмальному закону", "Паpаметpы pаспpеделения по Логаpифмически Hоpмальному закону"};
const char* const Formulas[] = {"P(d)=0.8*l/a^l*d^(l-1)", "P(d)=a/d*(d/b)^a*exp(-(d/b)^a);", "P(d)=1/(Sqr(2*Pi)*S)*exp(-(d-d50)^2/(2*S^2))", "P(d)=1/(Sqr(2*Pi)*d*ln(S))*exp(-(ln(d)-ln(d50))^2/(2*(ln(S))^2))"};

// Serves the law and chart options from plain fields. It counts writes to the law so a test can
// tell whether the form stored a law at all.
class FakeHost : public StatHost {
public:
    int law = 0;
    bool bars = true, curves = true;
    int lawWrites = 0;
    void SetSttActive(bool) override {}
    void StatFormClosing(TStatForm*) override {}
    int RasprLaw() const override { return law; }
    void SetRasprLaw(int value) override
    {
        law = value;
        ++lawWrites;
    }
    bool ChartBars() const override { return bars; }
    bool ChartCurves() const override { return curves; }
};

// An image inserted into the memo reads back as one object replacement character in the plain
// text.
QStringList MemoLines(const TStatForm& form)
{
    return form.Memo->document()->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

TEST(DistribCalc, ReportOfAGroupedSample)
{
    const auto r = Calc(Grouped());
    const QStringList expected = {
        "Паpаметpы pаспpеделения по фоpмуле Годена",
        "дифференциальная кривая описывается формулой",
        "P(d)=0.8*l/a^l*d^(l-1)",
        "l=1,930",
        "a=56,600",
        "Медианный диаметр d50=44,400 мкм",
        "Интегральная оценка погрешности Q=0,450",
        "",
        "Паpаметpы pаспpеделения по фоpмуле Розина-Раммлеpа",
        "дифференциальная кривая описывается формулой",
        "P(d)=a/d*(d/b)^a*exp(-(d/b)^a);",
        "a=2,810",
        "b=41,500",
        "Медианный диаметр d50=36,500 мкм",
        "Интегральная оценка погрешности Q=0,002",
        "",
        "Паpаметpы pаспpеделения по Hоpмальному закону",
        "дифференциальная кривая описывается формулой",
        "P(d)=1/(Sqr(2*Pi)*S)*exp(-(d-d50)^2/(2*S^2))",
        "S=16,500",
        "d50=45,000",
        "Медианный диаметр d50=45,000 мкм",
        "Интегральная оценка погрешности Q=0,121",
        "",
        "Паpаметpы pаспpеделения по Логаpифмически Hоpмальному закону",
        "дифференциальная кривая описывается формулой",
        "P(d)=1/(Sqr(2*Pi)*d*ln(S))*exp(-(ln(d)-ln(d50))^2/(2*(ln(S))^2))",
        "ln(S)=0,433",
        "ln(d50)=3,430",
        "Медианный диаметр d50=30,800 мкм",
        "Интегральная оценка погрешности Q=0,045",
        "Данные описываются фоpмулой Розина-Раммлеpа",
    };
    // Each law block has a title, a phrase, a formula, two parameters, a median, Q and a blank
    // line. The last block has no blank line and is followed by the verdict, so there are 8 x 3 +
    // 7 + 1 = 32 lines.
    EXPECT_EQ(r->Lines, expected);
    EXPECT_FALSE(r->CalcFailed);
    // Law 2 has the smallest error, Q = 0,002.
    EXPECT_EQ(r->Best, 2);
    EXPECT_EQ(r->RasprLaw, 2); // "Авто" becomes the best law
    // Asserted, since the chart's size is read next.
    ASSERT_FALSE(r->ChartFailed);
    EXPECT_EQ(r->Chart.size(), QSize(ChartWidth, ChartHeight));

    // Fractions and densities of the classes: the first one runs from 2 x 10 - 20 = 0.
    EXPECT_EQ(r->Y[1].value(), Real48(0.02).value());
    // 2 particles of 100 spread over the class 0..10: 0.02 / 10.
    EXPECT_EQ(r->D[1].value(), Real48(0.002L).value());
    EXPECT_EQ(r->D[4].value(), Real48(0.03L).value());
    // The last cumulative fraction is 0.9999, not 1.
    EXPECT_EQ(r->Y[8].value(), Real48(0.9999L).value());
    // The parameters agree with the independent fits.
    const QJsonObject ref = Reference("grouped");
    // Entry 0 is unused, so the index matches the law number. Tolerances are relative, at 1e-9 of
    // the reference value.
    const char* names[] = {nullptr, "goden", "rosin", "norm", "lognorm"};
    for (int k = 1; k <= 4; ++k) {
        const QJsonObject law = ref[QLatin1String(names[k])].toObject();
        EXPECT_TRUE(r->Fitted[k]);
        EXPECT_NEAR(r->P1[k], law["p1"].toDouble(), 1e-9 * std::fabs(law["p1"].toDouble())) << k;
        EXPECT_NEAR(r->P2[k], law["p2"].toDouble(), 1e-9 * std::fabs(law["p2"].toDouble())) << k;
    }
}

TEST(DistribCalc, WeightsTrimmingAndTheLastFraction)
{
    // By volume: spheres with pi taken as 3.14.
    const auto v = Calc(test::MakeSample({{1, 1}, {2, 1}}), 0, true);
    // A sphere's volume with pi as 3.14 is d³ x 3.14 / 6, so size 2 weighs 8 times size 1.
    EXPECT_EQ(v->W[1].value(), Real48(3.14L / 6).value());
    EXPECT_EQ(v->W[2].value(), Real48(8 * (3.14L / 6)).value());
    EXPECT_EQ(v->Y[2].value(), Real48(0.9999L).value());
    const auto n = Calc(test::MakeSample({{1, 1}, {2, 1}}), 0, false);
    // By number, each particle weighs 1: two equal counts give a first fraction of 0.5.
    EXPECT_EQ(n->W[1].value(), 1.0);
    EXPECT_EQ(n->Y[1].value(), 0.5);

    // Zero counts at both ends go; one between stays, with density 0 and a repeated fraction.
    const auto t = Calc(test::MakeSample({{5, 0}, {10, 0}, {15, 3}, {20, 0}, {25, 5}, {30, 0}}));
    ASSERT_EQ(t->Sample.Count, 3);
    EXPECT_EQ(t->Sample.Values[1].value(), 15.0);
    EXPECT_EQ(t->Sample.Values[3].value(), 25.0);
    EXPECT_EQ(t->D[2].value(), 0.0);
    EXPECT_EQ(t->Y[2].value(), t->Y[1].value());
    // Fraction 3/8 over the width 15 − 10 = 5.
    EXPECT_EQ(t->D[1].value(), Real48(3.0L / (5 * 8)).value()); // from 2 x 15 - 20 = 10

    // The last fraction is 0.9999 even when the last class carries nearly everything.
    const auto heavy = Calc(test::MakeSample({{1, 1}, {2, 1}, {3, 60000}}));
    EXPECT_EQ(heavy->Y[3].value(), Real48(0.9999L).value());
}

TEST(DistribCalc, TotalsAndFractionsCountEveryParticle)
{
    // 70000 particles in all: the total must not wrap to 4464.
    const auto n = Calc(test::MakeSample({{1, 40000}, {2, 30000}}), 0, false);
    // Weights keep the full counts, with no 16-bit limit.
    EXPECT_EQ(n->W[1].value(), 40000.0);
    EXPECT_EQ(n->W[2].value(), 30000.0);
    EXPECT_EQ(n->Y[1].value(), Real48(40000.0L / 70000).value());
    EXPECT_EQ(n->D[1].value(), Real48(40000.0L / (1 * 70000.0L)).value()); // the first class (0, 1]
    EXPECT_EQ(n->D[2].value(), Real48(30000.0L / (1 * 70000.0L)).value());
    // By volume the counts weigh the spheres in full.
    const auto v = Calc(test::MakeSample({{1, 40000}, {2, 30000}}), 0, true);
    const Real48 w1 = 3.14L / 6 * 40000, w2 = 8 * (3.14L / 6) * 30000;
    EXPECT_EQ(v->W[1].value(), w1.value());
    EXPECT_EQ(v->W[2].value(), w2.value());
    // The expected total is summed in long double and then stored as Real48, as the fraction's
    // divisor.
    const Real48 total = static_cast<long double>(w1) + static_cast<long double>(w2);
    EXPECT_EQ(v->Y[1].value(), Real48(static_cast<long double>(w1) / static_cast<long double>(total)).value());
}

TEST(DistribCalc, FailedCalculationsReportWhatCouldNotBeFitted)
{
    TSizeSample stale = test::MakeSample({{10, 5}});
    // Count is 1, so Values[2] lies past the sample.
    stale.Values[2] = 5; // beyond Count: never read
    const struct {
        const char* what;
        TSizeSample sample;
    } cases[] = {
        {"no particles", test::MakeSample({{10, 0}, {20, 0}})},
        {"equal sizes", test::MakeSample({{10, 1}, {10, 2}, {20, 1}})},
        {"not ascending", test::MakeSample({{30, 1}, {10, 2}, {20, 1}, {40, 1}})},
        {"raw sizes", test::MakeSample({{4.5, 1}, {3.25, 1}, {7, 1}, {5.5, 1}})},
        {"zero size", test::MakeSample({{0, 1}, {10, 2}})},
        {"one entry", stale},
    };
    // Each case must fail both the fit and the chart and leave the automatic law unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Calc(c.sample);
        EXPECT_TRUE(r->CalcFailed);
        EXPECT_EQ(r->Best, 0);
        EXPECT_EQ(r->RasprLaw, 0); // "Авто" stays
        EXPECT_TRUE(r->ChartFailed);
        EXPECT_TRUE(r->Chart.isNull());
        // The loop bound is the sample as kept after trimming, not as given.
        for (int i = 1; i <= r->Sample.Count; ++i)
            EXPECT_GE(r->D[i], 0) << i; // no negative density is ever produced
        // Every law's block names it and says plainly that it has no parameters; no verdict.
        ASSERT_EQ(r->Lines.size(), 4 * 4 + 3);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r->Lines[5 * k], QString::fromUtf8(Titles[k]));
            EXPECT_EQ(r->Lines[5 * k + 2], QString::fromUtf8(Formulas[k]));
            EXPECT_EQ(r->Lines[5 * k + 3], QStringLiteral("Параметры распределения не найдены"));
        }
    }
    // The one entry's class runs from 0: its density is positive, Values[2] was not taken.
    EXPECT_EQ(Calc(test::MakeSample({{10, 5}}))->D[1].value(), Real48(0.1L).value());
    // A chart law fixed to a law that was not fitted in this run, or to none, gives no chart.
    EXPECT_TRUE(Calc(test::MakeSample({{10, 1}, {10, 2}}), 3)->ChartFailed);
    // Law −1 names no law, so no chart is drawn even for a sample that fits.
    EXPECT_TRUE(Calc(Grouped(), -1)->ChartFailed);
    EXPECT_FALSE(Calc(Grouped(), 3)->ChartFailed);
}

TEST(DistribCalc, BestLawIsTheStrictlySmallestError)
{
    const struct {
        std::array<double, 5> q;
        int best;
    } cases[] = {
        {{0, 0.5, 0.5, 0.7, 0.9}, 1},    // a tie keeps the lower number
        {{0, 0.3, 0.2, 0.2, 0.25}, 2},
        {{0, 0.3, 0.2, 0.2, 0.1}, 4},
        {{0, 1e34, 1e34, 2e34, 1e35}, 0}, // 1e34 and above are never chosen
        {{0, 1e34, 1e34, 1e33, 1e35}, 3},
        {{0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        // Index 0 is filled too, but no case ever selects it. With all zeros, law 1 wins.
        std::array<Real48, 5> q;
        for (int k = 0; k < 5; ++k)
            q[k] = c.q[k];
        // 0 means that no law was chosen.
        EXPECT_EQ(BestLaw(q), c.best) << c.q[1] << " " << c.q[2] << " " << c.q[3] << " " << c.q[4];
    }
}

TEST(DistribCalc, AutoChartLawIsFixedByTheFirstCalculation)
{
    const auto first = Calc(Grouped(), 0);
    // The automatic choice becomes law 2 here.
    ASSERT_EQ(first->RasprLaw, 2);
    const auto second = Calc(LogNormalLike(), first->RasprLaw);
    EXPECT_EQ(second->Best, 4);
    EXPECT_EQ(second->Lines.last(), QString::fromUtf8("Данные описываются Логаpифмически ноpмальным законом"));
    // The best law of the second sample is 4, but the fixed chart law 2 passes through unchanged.
    EXPECT_EQ(second->RasprLaw, 2);
    // The chart is the Rosin-Rammler one with this sample's Rosin-Rammler parameters.
    QImage expected(ChartWidth, ChartHeight, QImage::Format_RGB32);
    // The image is not filled first, so this equality relies on the drawing covering every pixel.
    DrawDistribution(expected, second->Sample, second->Y, second->D, RosinDifferential, RosinIntegral, second->P1[2],
                     second->P2[2], true, true);
    EXPECT_EQ(second->Chart, expected);
}

TEST(DistribCalc, ChartOptions)
{
    const auto both = Calc(Grouped(), 0, false, true, true);
    const auto bars = Calc(Grouped(), 0, false, true, false);
    const auto curves = Calc(Grouped(), 0, false, false, true);
    const auto none = Calc(Grouped(), 0, false, false, false);
    // The thresholds only show that bars or curves are present; they are not exact pixel counts.
    EXPECT_GT(CountColor(both->Chart, clRed), 1000);
    EXPECT_GT(CountColor(both->Chart, clGreen), 500);
    EXPECT_GT(CountColor(bars->Chart, clRed), 1000);
    EXPECT_EQ(CountColor(bars->Chart, clGreen), 0);
    EXPECT_EQ(CountColor(curves->Chart, clRed), 0);
    EXPECT_GT(CountColor(curves->Chart, clGreen), 500);
    // Both off: frames, titles, axes and labels only, still a chart.
    ASSERT_FALSE(none->ChartFailed);
    EXPECT_EQ(CountColor(none->Chart, clRed), 0);
    EXPECT_EQ(CountColor(none->Chart, clGreen), 0);
    // Frames, ticks and text alone give more than 2000 black pixels.
    EXPECT_GT(CountColor(none->Chart, clBlack), 2000);
}

TEST(DistribCalcWindow, EmptySampleAndCancel)
{
    test::DialogsScope scope;
    FakeHost host;
    TStatForm form(&host);
    bool asked = false;
    // Handlers are taken one per shown dialog, in order. This one cancels and records that it ran.
    scope.dialogs.execs.push_back([&](QDialog*) {
        asked = true;
        return QDialog::Rejected;
    });
    // With no data, only the no-data message appears, and the weighting dialog is never shown.
    form.BtnCalcStatClick();
    EXPECT_EQ(scope.dialogs.messages, QStringList{QString::fromUtf8(NoDataText)});
    EXPECT_FALSE(asked);
    EXPECT_TRUE(form.Memo->document()->isEmpty());

    // With data, the dialog is shown. Cancelling writes nothing to the memo and stores no law on
    // the host.
    form.SetData(Grouped());
    form.BtnCalcStatClick();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(form.Memo->document()->isEmpty());
    EXPECT_EQ(host.lawWrites, 0);
}

TEST(DistribCalcWindow, ReportAndChartInTheLog)
{
    test::DialogsScope scope;
    FakeHost host;
    TStatForm form(&host);
    form.SetData(Grouped());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Starts true so that the check after the second run fails only if the second dialog opened
    // with the volume choice cleared.
    bool volumeSeen = true;
    scope.dialogs.execs.push_back([](QDialog* d) {
        auto* dialog = static_cast<TDlgCaseCalcDistrib*>(d);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Распределение"));
        dialog->ButtonV->setChecked(true);
        return QDialog::Accepted;
    });
    // The second run's dialog must open with the first run's volume choice still set, and then
    // switches to counting by number.
    scope.dialogs.execs.push_back([&](QDialog* d) {
        auto* dialog = static_cast<TDlgCaseCalcDistrib*>(d);
        volumeSeen = dialog->ButtonV->isChecked(); // the last choice is kept
        dialog->ButtonD->setChecked(true);
        return QDialog::Accepted;
    });
    form.BtnCalcStatClick();
    EXPECT_TRUE(scope.dialogs.messages.isEmpty());
    const auto byVolume = Calc(Grouped(), 0, true);
    QStringList lines = MemoLines(form);
    // After the report come one blank line and the chart image, which is appended as a single
    // object character.
    ASSERT_EQ(lines.size(), byVolume->Lines.size() + 2);
    EXPECT_EQ(lines.mid(0, byVolume->Lines.size()), byVolume->Lines);
    EXPECT_EQ(lines[byVolume->Lines.size()], QString());
    EXPECT_EQ(lines[byVolume->Lines.size() + 1], QString(QChar::ObjectReplacementCharacter));
    // The automatic law was replaced by the best one and written back to the host.
    EXPECT_EQ(host.law, byVolume->Best);
    EXPECT_EQ(QGuiApplication::clipboard()->image(), byVolume->Chart);

    // A second run appends below the first, with the chart law now fixed.
    const int fixed = host.law;
    // This run passes the stored law, so the chart law stays fixed even if another law fits
    // better.
    form.BtnCalcStatClick();
    EXPECT_FALSE(volumeSeen == false);
    const auto byNumber = Calc(Grouped(), fixed, false);
    lines = MemoLines(form);
    // The second report starts after the first report's lines, its blank line and its image.
    const int start = byVolume->Lines.size() + 2;
    ASSERT_EQ(lines.size(), start + byNumber->Lines.size() + 2);
    EXPECT_EQ(lines.mid(start, byNumber->Lines.size()), byNumber->Lines);
    EXPECT_EQ(host.law, fixed);
    EXPECT_EQ(QGuiApplication::clipboard()->image(), byNumber->Chart);
    // The log holds plain text: no line was taken as markup.
    EXPECT_FALSE(form.Memo->toHtml().contains(QStringLiteral("<b>")));
}

TEST(DistribCalcWindow, FailureMessagesAndNoPicture)
{
    test::DialogsScope scope;
    FakeHost host;
    TStatForm form(&host);
    form.SetData(test::MakeSample({{10, 1}, {10, 2}, {20, 1}}));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Accepts the dialog with its default weighting by number.
    scope.dialogs.execs.push_back([](QDialog*) { return QDialog::Accepted; });
    form.BtnCalcStatClick();
    const QString cannot = QString::fromUtf8(CannotFinishText);
    // The same message is shown twice, and nothing is reported as an error.
    EXPECT_EQ(scope.dialogs.messages, (QStringList{cannot, cannot}));
    EXPECT_TRUE(scope.dialogs.errors.isEmpty());
    const QStringList lines = MemoLines(form);
    // The 19 lines of the failed report plus one more line, and no image.
    ASSERT_EQ(lines.size(), 4 * 4 + 3 + 1);
    EXPECT_EQ(lines[0], QString::fromUtf8(Titles[0]));
    EXPECT_FALSE(form.Memo->document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
    // With no chart, the clipboard keeps its earlier text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(host.law, 0);
}

TEST(DistribCalcWindow, WeightingDialog)
{
    TDlgCaseCalcDistrib dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Распределение"));
    // Fixed geometry is checked to the pixel, for the dialog and each control.
    EXPECT_EQ(dialog.size(), QSize(185, 103));
    EXPECT_TRUE(dialog.ButtonD->isChecked()); // by number at start
    EXPECT_FALSE(dialog.ButtonV->isChecked());
    EXPECT_EQ(dialog.ButtonD->geometry(), QRect(8, 16, 137, 17));
    EXPECT_EQ(dialog.ButtonV->geometry(), QRect(8, 40, 137, 17));
    EXPECT_EQ(dialog.GroupBox5->geometry(), QRect(0, 0, 185, 65));
    EXPECT_EQ(dialog.BitCancel->geometry(), QRect(5, 72, 75, 25));
    EXPECT_EQ(dialog.BitOK->geometry(), QRect(104, 72, 75, 25));
    dialog.ButtonV->setChecked(true);
    EXPECT_FALSE(dialog.ButtonD->isChecked()); // one choice of two
    // OK accepts the dialog and Cancel rejects it; the result reflects the last click.
    dialog.BitOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.BitCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
