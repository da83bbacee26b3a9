#pragma once

#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// The control of a window by its objectName; a missing one ends the test program
// at once (a test must never go on with a null control).
template <typename T = QLineEdit>
T *Control(const QWidget *form, const char *name)
{
    T *found = form->findChild<T *>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "no control %s in %s\n", name, qPrintable(form->objectName()));
        std::abort();
    }
    return found;
}
