/*
 * Records every prompt and answers it from a first-in, first-out queue of scripted answers,
 * falling back to the close-box result once the queue runs dry; clear() empties both.
 */
#include "ScriptedMessages.h"

int ScriptedMessages::show(const MessageRequest &request)
{
    m_shown.append(request);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    return CloseBoxResult(request.buttons);
}

void ScriptedMessages::setNextAnswers(std::initializer_list<int> answers)
{
    for (int answer : answers)
        m_answers.enqueue(answer);
}

QStringList ScriptedMessages::texts() const
{
    QStringList result;
    for (const MessageRequest &request : m_shown)
        result << (request.lines.isEmpty() ? request.text : request.lines.join(QLatin1Char('\n')));
    return result;
}

QString ScriptedMessages::lastText() const
{
    const QStringList all = texts();
    return all.isEmpty() ? QString() : all.last();
}

void ScriptedMessages::clear()
{
    m_answers.clear();
    m_shown.clear();
}
