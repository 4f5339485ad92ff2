#pragma once
// The plug-in libraries of the tests and a call of a user function as the tests make it.
#include "app/AddFunctionHost.h"
#include "app/AddFunctions.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace druvik::test {

// lib<name>.so beside the test programs.
inline QString LibraryPath(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + QLatin1String(name) + QStringLiteral(".so");
}

// The message of a call that gives no result, or "" when it gives one.
inline std::string CallError(int Index, QImage& Picture, double& Result)
{
    try {
        EXPECT_TRUE(CallAddFunction(Index, Picture, Result));
    } catch (const AddFunctionError& e) {
        return e.what();
    }
    return {};
}

} // namespace druvik::test
