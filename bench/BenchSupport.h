#pragma once
// Shared helpers of the benchmark programs.
#include "platform/Dialogs.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace druvik::bench {

// A Format_RGB32 picture seen by OpenCV as 8-bit BGRA, without a copy.
cv::Mat AsMat(const QImage& image);

// Registers the pair "<operation>/<name>/ours" and "<operation>/<name>/peer",
// timed in milliseconds on real time; compare-peers pairs them by name.
void RegisterPair(const std::string& operation, const std::string& name,
                  std::function<void(benchmark::State&)> ours, std::function<void(benchmark::State&)> peer);

// The extra heap memory that work() takes at its peak, beyond what the process
// held before it, in bytes. Defined in HeapCounter.cpp, which counts every
// allocation; it is built into the programs that call this function only.
long long PeakExtraBytes(const std::function<void()>& work);

// The peers run on as many threads as DRUVIK_PEER_THREADS says, one by default
// (OpenCV's own single-thread speed, the reference the goals are set against);
// the program's median filter and point operations use every core.
void PeerThreads();

// A benchmark never waits on a dialog: set as the program's dialogs (SetAppDialogs), every
// message goes to the standard error and every question is answered "no".
class NoDialogs : public Dialogs {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override { ShowMessage(text); }
    int MessageBox(const QString& text, const QString&, Icon, int, int) override
    {
        ShowMessage(text);
        return 0;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool GetItem(const QString&, const QString&, const QStringList&, int&) override { return false; }
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*, bool) override
    {
        return {};
    }
    int Exec(QDialog*) override { return 0; }
};

} // namespace druvik::bench
