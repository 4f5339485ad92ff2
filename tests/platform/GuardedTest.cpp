// A command run under Guarded: what it throws is told in an error box, in Russian.
#include "platform/Dialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace druvik {
namespace {

// Each case expects exactly one error box: a std::runtime_error shows its own message, and a
// thrown int, which is no std::exception, shows the fixed generic text.
TEST(Guarded, AFailureOfTheCommandIsToldInAnErrorBox)
{
    struct Case {
        const char* name;
        // A plain function pointer, so each case's lambda must capture nothing in order to convert
        // to it.
        void (*command)();
        QString told;
    };
    const Case cases[] = {
        {"a failure with a text", [] { throw std::runtime_error("Файл не найден"); },
         QStringLiteral("Файл не найден")},
        {"a failure of no known kind", [] { throw 42; }, QStringLiteral("Неизвестная ошибка")},
    };
    for (const Case& c : cases) {
        // A fresh scope for each case, so the expected list holds only that case's boxes.
        test::DialogsScope scope;
        Guarded(c.command);
        EXPECT_EQ(scope.dialogs.errors, QStringList{c.told}) << c.name;
    }
}

// std::bad_array_new_length derives from std::bad_alloc, so it gets the same memory text; an empty
// command name drops the quoted part, and a failure not about memory shows its message without the
// name.
TEST(Guarded, MemoryThatRunsOutIsToldInRussianWithTheCommandsName)
{
    struct Case {
        const char* name;
        void (*command)();
        QString commandName;
        QString told;
    };
    const Case cases[] = {
        {"no memory for a named command", [] { throw std::bad_alloc(); },
         QStringLiteral("Медианная фильтрация изображения"),
         QStringLiteral("Недостаточно памяти: команда «Медианная фильтрация изображения» не выполнена.")},
        {"an array too long for memory", [] { throw std::bad_array_new_length(); }, QStringLiteral("Вставить"),
         QStringLiteral("Недостаточно памяти: команда «Вставить» не выполнена.")},
        {"no memory for a command without a name", [] { throw std::bad_alloc(); }, QString(),
         QStringLiteral("Недостаточно памяти: команда не выполнена.")},
        {"another failure of a named command", [] { throw std::runtime_error("Файл не найден"); },
         QStringLiteral("Открыть"), QStringLiteral("Файл не найден")},
    };
    for (const Case& c : cases) {
        test::DialogsScope scope;
        Guarded(c.command, c.commandName);
        EXPECT_EQ(scope.dialogs.errors, QStringList{c.told}) << c.name;
    }
}

} // namespace
} // namespace druvik
