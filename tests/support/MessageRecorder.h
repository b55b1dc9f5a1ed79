#pragma once

#include "common/Messages.h"

#include <QList>
#include <QString>

// Watches the message seam while it lives: boxes and beeps are recorded, nothing is shown.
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
    }
    ~MessageRecorder() { ordanex::messages::setHook({}); }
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
    int beeps() const { return int(texts(ordanex::messages::Kind::Beep).size()); }
    void clear() { entries.clear(); }

    QList<Entry> entries;
};
