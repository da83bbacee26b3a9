#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The child control of class T named name (its objectName); the test stops when
// there is none.
template <class T>
T *NamedChild(QWidget *form, const char *name)
{
    auto *found = form->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Runs action on the modal window of class T as soon as the code under test shows
// it with exec(), so a widget test drives a modal dialog without blocking. A
// window the action leaves open (a failed check) is rejected so the test goes on.
template <class T>
void WhenModal(QObject *context, std::function<void(T *)> action)
{
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [context, action, attempt] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            QPointer<T> guard(window);
            action(window);
            if (guard && guard->isVisible())
                guard->reject();
            return;
        }
        QTimer::singleShot(10, context, *attempt);
    };
    QTimer::singleShot(0, context, *attempt);
}
