#pragma once
// Helpers of the statistics window tests: a main window stand-in.
#include "core/SizeSample.h"
#include "statistics/StatHost.h"
#include "support/TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <utility>

namespace druvik::test {

// Records what a statistics window reports to the main window.
class FakeStatHost : public StatHost {
public:
    bool sttActive = false;
    QStringList calls;
    QList<TStatForm*> closing;
    void SetSttActive(bool active) override
    {
        sttActive = active;
        calls << (active ? QStringLiteral("active") : QStringLiteral("inactive"));
    }
    void StatFormClosing(TStatForm* form) override
    {
        closing << form;
        calls << QStringLiteral("closing");
    }
    int RasprLaw() const override { return 0; }
    void SetRasprLaw(int) override {}
    bool ChartBars() const override { return true; }
    bool ChartCurves() const override { return true; }
};

inline QString S(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace druvik::test
