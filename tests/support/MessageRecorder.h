#pragma once

#include "common/Messages.h"

#include <QList>
#include <QString>

// Watches the message seam while it lives: boxes, questions and beeps are recorded, nothing is
// shown. Questions take the captions of `answers` in turn; with none left, the box is closed.
class MessageRecorder {
public:
    struct Entry {
        ordanex::messages::Kind kind;
        QString text;
    };

    MessageRecorder()
    {
        ordanex::messages::setHook([this](ordanex::messages::Kind kind, const QString& text) {
            entries.append({kind, text});
        });
        ordanex::messages::setAnswerHook([this](const QString&, const QStringList& buttons) {
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            return buttons.contains(answer) ? answer : QString();
        });
    }
    ~MessageRecorder()
    {
        ordanex::messages::setHook({});
        ordanex::messages::setAnswerHook({});
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList texts(ordanex::messages::Kind kind) const
    {
        QStringList out;
        for (const auto& e : entries)
            if (e.kind == kind)
                out << e.text;
        return out;
    }
    QStringList messages() const { return texts(ordanex::messages::Kind::Message); }
    QStringList errors() const { return texts(ordanex::messages::Kind::Error); }
    QStringList questions() const { return texts(ordanex::messages::Kind::Question); }
    int beeps() const { return int(texts(ordanex::messages::Kind::Beep).size()); }
    void clear() { entries.clear(); }

    QList<Entry> entries;
    QStringList answers;
};
