#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// Runs action on the modal window of class T as soon as it is shown (widget tests
// open modal dialogs through the code under test and must never block on them).
template <class T>
void whenModal(QObject *context, std::function<void(T *)> action)
{
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [context, action, attempt] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            action(window);
            return;
        }
        QTimer::singleShot(10, context, *attempt);
    };
    QTimer::singleShot(0, context, *attempt);
}
