#include "TestSupport.h"

#include <QDialog>
#include <QFile>

#include <gtest/gtest.h>

namespace druvik::test {

QString DataPath(const QString& name)
{
    return QStringLiteral(DRUVIK_TEST_DATA) + QLatin1Char('/') + name;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void PutFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 * x % 256, 30 * y % 256, 200));
    return img;
}

void ScriptedDialogs::ShowMessage(const QString& text)
{
    messages << text;
}

void ScriptedDialogs::ShowError(const QString& text)
{
    errors << text;
}

int ScriptedDialogs::MessageBox(const QString& text, const QString&, Icon, int)
{
    messages << text;
    if (buttons.empty())
        return Ok;
    int b = buttons.front();
    buttons.pop_front();
    return b;
}

bool ScriptedDialogs::InputQuery(const QString&, const QString&, QString& value)
{
    if (inputs.empty())
        return false;
    value = inputs.front();
    inputs.pop_front();
    return true;
}

bool ScriptedDialogs::GetItem(const QString&, const QString&, const QStringList& list, int& index)
{
    itemLists << list;
    if (items.empty())
        return false;
    index = items.front();
    items.pop_front();
    return true;
}

QString ScriptedDialogs::GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*)
{
    if (openNames.empty())
        return {};
    QString n = openNames.front();
    openNames.pop_front();
    return n;
}

QStringList ScriptedDialogs::GetOpenFileNames(QWidget*, const QString&, const QString&, const QString&,
                                              QString*)
{
    if (openNames.empty())
        return {};
    QString n = openNames.front();
    openNames.pop_front();
    return n.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString ScriptedDialogs::GetSaveFileName(QWidget*, const QString&, const QString& dir, const QString&, QString*,
                                         bool)
{
    saveStarts << dir;
    if (saveNames.empty())
        return {};
    QString n = saveNames.front();
    saveNames.pop_front();
    return n;
}

int ScriptedDialogs::Exec(QDialog* dialog)
{
    if (execs.empty())
        return QDialog::Rejected;
    auto f = execs.front();
    execs.pop_front();
    return f(dialog);
}

} // namespace druvik::test
