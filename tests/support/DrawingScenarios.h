#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the tool's integration tests read from a stand-in's drawing and prompts, the same for the
// drawing server on the bus (tests/integration) and the COM stand-in under Wine
// (tests/windows/qt/tst_drawingunderwine.cpp).
namespace drawingscenarios {

// One entity of the `Drawing` JSON (attributes and entities of block definitions included) by
// handle, in any letter case; empty when there is none.
inline QJsonObject entityIn(const QJsonObject& drawing, const QString& handle)
{
    const QString wanted = handle.toUpper();
    QJsonArray all = drawing.value(QLatin1String("entities")).toArray();
    for (const QJsonValue& block : drawing.value(QLatin1String("blocks")).toArray())
        for (const QJsonValue& e : block.toObject().value(QLatin1String("entities")).toArray())
            all.append(e);
    for (const QJsonValue& e : std::as_const(all)) {
        const QJsonObject o = e.toObject();
        if (o.value(QLatin1String("handle")).toString() == wanted)
            return o;
        for (const QJsonValue& a : o.value(QLatin1String("attributes")).toArray())
            if (a.toObject().value(QLatin1String("handle")).toString() == wanted)
                return a.toObject();
    }
    return {};
}

// The pick of a text to write `text` into: replace from a cell, pour a line.
inline QString textPrompt(const QString& text)
{
    return QStringLiteral("属性、または TEXT を選択 \"%1\" < 終了 > : ").arg(text);
}

// The selection of a row's texts to replace.
inline QString rowPrompt()
{
    return QStringLiteral("変更する1行分以上の TEXT を選択");
}

// The point of a one-line text.
inline QString oneLineTextPrompt()
{
    return QStringLiteral("作成基点を指示 : ");
}

} // namespace drawingscenarios
