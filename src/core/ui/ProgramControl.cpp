/*
 * Keeps one replaceable exit handler in a function-local static. RequestProgramExit calls it when
 * it is set and otherwise exits the event loop.
 */
#include "ProgramControl.h"

#include <QCoreApplication>

namespace {
std::function<void()> &exitHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void RequestProgramExit()
{
    if (exitHandler()) {
        exitHandler()();
        return;
    }
    QCoreApplication::exit(0);
}

void SetProgramExitHandler(std::function<void()> handler)
{
    exitHandler() = std::move(handler);
}
