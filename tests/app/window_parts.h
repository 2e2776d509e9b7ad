#pragma once
// The main window's parts as a test finds them: by the object names the
// window gives them.
#include <QAction>
#include <QLatin1String>
#include <QObject>
#include <QTest>

namespace zentrio::test {

template <class T>
T* part(const QObject& window, const char* name) {
    T* p = window.findChild<T*>(QLatin1String(name));
    if (p == nullptr) qFatal("no part named %s", name);
    return p;
}

}  // namespace zentrio::test
