#pragma once
// The one policy of the program's dialogs: each is a single instance that lives for the
// whole run, so that its fields carry over from one use to the next, and is reached
// through a pointer of its own (KalibrDlg, GroupDlg, ...). The program body makes each
// at start and frees it at its end; a window that needs one where no program body made
// it (a window under test) makes it on first use, and that one goes with the program's
// last event loop.
#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace druvik {

// The program body's start: owner holds the instance that instance points to.
template <typename T>
T* CreateInstance(std::unique_ptr<T>& owner, T*& instance)
{
    owner = std::make_unique<T>();
    instance = owner.get();
    return instance;
}

// The program body's end.
template <typename T>
void FreeInstance(std::unique_ptr<T>& owner, T*& instance)
{
    owner.reset();
    instance = nullptr;
}

// The instance, made here when nobody made one.
template <typename T>
T& InstanceOnFirstUse(T*& instance)
{
    if (instance == nullptr) {
        T* made = new T;
        instance = made;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&instance, made] {
            if (instance == made)
                instance = nullptr;
            delete made;
        });
    }
    return *instance;
}

} // namespace druvik
