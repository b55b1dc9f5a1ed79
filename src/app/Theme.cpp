#include "app/Theme.h"

#include "common/Fonts.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

namespace ordanex {

bool applyDarkTheme(const QString& styleName)
{
    QStyle* style = QStyleFactory::create(styleName);
    if (!style)
        return false;
    QApplication::setStyle(style);

    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xf0, 0xf0, 0xf0);
    const QColor disabledText(0x7f, 0x7f, 0x7f);
    const QColor highlight(0x26, 0x4f, 0x78);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x44));
    p.setColor(QPalette::Mid, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xe6));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    QApplication::setPalette(p);
    return true;
}

void applyInterfaceFont()
{
    QFont font = QApplication::font();
    // Tahoma first, or on Linux a narrow cousin of it; the Japanese captions fall back to an
    // installed Japanese face: Windows' own user-interface faces (every Japanese Windows has one
    // of them), then Linux's, the grid's face first: one face then serves both, and opening a
    // Japanese face is most of what fonts cost a start.
    font.setFamilies(installedFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                                        QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI"),
                                        QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                                        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")}));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

} // namespace ordanex
