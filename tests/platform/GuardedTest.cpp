// A command run under Guarded: what it throws is told in an error box, in Russian.
#include "platform/Dialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace druvik {
namespace {

TEST(Guarded, AFailureOfTheCommandIsToldInAnErrorBox)
{
    struct Case {
        const char* name;
        void (*command)();
        QString told;
    };
    const Case cases[] = {
        {"a failure with a text", [] { throw std::runtime_error("Файл не найден"); },
         QStringLiteral("Файл не найден")},
        {"a failure of no known kind", [] { throw 42; }, QStringLiteral("Неизвестная ошибка")},
    };
    for (const Case& c : cases) {
        test::DialogsScope scope;
        Guarded(c.command);
        EXPECT_EQ(scope.dialogs.errors, QStringList{c.told}) << c.name;
    }
}

} // namespace
} // namespace druvik
