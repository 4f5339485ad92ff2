/*
 * Implements the shared test helpers: running LibreOffice in isolation, building size samples,
 * fixture paths, reading and writing files, synthetic images and PNG data, and scripted dialogs.
 * ScriptedDialogs answers each dialog call from the front of its own queue and records what the
 * program asked. A test fills the queues before the code runs and checks the records afterwards;
 * an empty queue gives the cancel or default answer. PngClaiming relies on PngCrc to keep its
 * rewritten header valid.
 */
#include "TestSupport.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace druvik::test {

bool RunOffice(const QString& soffice, const QString& folder, const QStringList& arguments, QByteArray& output)
{
    // HOME and the user profile both point inside folder. UserInstallation takes a file URL, hence
    // QUrl. Merged channels put stderr into output as well.
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir(folder).filePath(QStringLiteral("home")));
    office.setProcessEnvironment(env);
    office.setProcessChannelMode(QProcess::MergedChannels);
    const QString profile = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("office-profile"))).toString();
    office.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                      QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")}
                              + arguments);
    if (!office.waitForStarted(30000)) {
        ADD_FAILURE() << "LibreOffice does not start: " << office.errorString().toStdString();
        return false;
    }
    // 180000 ms is the three minutes named in the failure text. A hung office is killed and given
    // 5 s to be reaped.
    if (!office.waitForFinished(180000)) {
        office.kill();
        office.waitForFinished(5000);
        ADD_FAILURE() << "LibreOffice did not finish within three minutes";
        return false;
    }
    output = office.readAll();
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0) {
        ADD_FAILURE() << "LibreOffice failed (" << office.exitCode() << "): " << output.toStdString();
        return false;
    }
    return true;
}

TSizeSample MakeSample(std::initializer_list<std::pair<long double, int>> entries)
{
    // Count is raised before it is used as an index, so entries land at 1..n. For example,
    // {{1.5,2},{3,1}} gives Count 2, Values[1] 1.5, Counts[1] 2, Values[2] 3 and Counts[2] 1.
    // Counts are narrowed to uint16_t.
    TSizeSample s;
    for (auto [v, c] : entries) {
        ++s.Count;
        s.Values[s.Count] = v;
        s.Counts[s.Count] = static_cast<uint16_t>(c);
    }
    return s;
}

QString DataPath(const QString& name)
{
    return QStringLiteral(DRUVIK_TEST_DATA) + QLatin1Char('/') + name;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // The marker stands in for an empty result, so comparing against an expected empty file still
    // fails when the file is absent.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void PutFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failing ASSERT_* returns from this void function only; the caller carries on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Red, 40x mod 256, repeats every 32 columns. Green, 30y mod 256, repeats every 128 rows. Blue
    // is fixed at 200. For example, pixel (7, 1) is (24, 30, 200).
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

int ScriptedDialogs::MessageBox(const QString& text, const QString&, Icon, int, int defaultButton)
{
    // Records the text and the default button before answering. With no scripted button, the
    // answer is Ok.
    messages << text;
    defaults.push_back(defaultButton);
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
    // The offered list is recorded even when an empty queue cancels the call.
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
    // Shares the openNames queue with GetOpenFileName. One entry can hold several names split at
    // ';', with empty parts dropped, so "a;;b" gives a and b.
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
    // Each answer is a function that receives the dialog, so a test can fill in its fields before
    // choosing the result.
    return f(dialog);
}

QByteArray PngClaiming(int Width, int Height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // An 8x8 grayscale image gives a well-formed PNG to patch. Its layout is the 8-byte signature,
    // then IHDR's length at 8, type at 12, width at 16 and height at 20, with the CRC at 29 after
    // 13 data bytes.
    QImage(8, 8, QImage::Format_Grayscale8).save(&buffer, "png");
    auto be32 = [](uint32_t v) {
        return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
    };
    // IHDR follows the signature: its length, its type, width and height; its CRC covers
    // the type and the 13 bytes of data.
    png.replace(16, 8, be32(uint32_t(Width)) + be32(uint32_t(Height)));
    // The CRC covers bytes 12..28: 4 bytes of type and 13 of data, 17 in all.
    png.replace(29, 4, be32(PngCrc(png.mid(12, 17))));
    return png;
}

uint32_t PngCrc(const QByteArray& TypeAndData)
{
    // The CRC starts from all ones and is inverted at the end, as PNG's CRC-32 requires.
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : TypeAndData) {
        crc ^= uint8_t(c);
        // This is a bitwise reflected CRC-32. 0u - (crc & 1) is all ones when the low bit is set
        // and zero otherwise, so the polynomial is XORed in only in that case.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace druvik::test
