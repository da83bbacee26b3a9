#pragma once

#include "Messages.h"

#include <QList>
#include <QQueue>

// A message sink for tests: answers prompts from a script and records them.
// An unscripted prompt is answered as its close box would be (1, 7 or 2).
class ScriptedMessages final : public MessageSink
{
public:
    int show(const MessageRequest &request) override;

    void setNextAnswer(int answer) { m_answers.enqueue(answer); }
    void setNextAnswers(std::initializer_list<int> answers);

    const QList<MessageRequest> &shown() const { return m_shown; }
    QStringList texts() const;          // text (or joined lines) of every prompt, in order
    QString lastText() const;
    bool contains(const QString &text) const { return texts().contains(text); }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

private:
    QQueue<int> m_answers;
    QList<MessageRequest> m_shown;
};
