#include "app/Theme.h"
#include "common/Fonts.h"
#include "common/InputMethodOffEdit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

#include <windows.h>

#include <imm.h> // after windows.h, which it needs

using namespace ordanex;
using namespace Qt::StringLiterals;

// The tool's look and input on the real windows platform plugin.
class TestWindowsLook : public QObject {
    Q_OBJECT

private slots:
    // The native Windows styles paint with the system's colours, not the palette: the dark
    // theme must end up on a style that honours it, and the painted button must be dark.
    void darkThemeWinsOverTheNativeStyle()
    {
        QVERIFY(applyDarkTheme());
        QCOMPARE(QApplication::style()->name().toLower(), u"fusion"_s);
        QPushButton button(u"部品リスト"_s);
        button.resize(120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QImage image = button.grab().toImage();
        QVERIFY(qGray(image.pixel(image.width() / 2, 4)) < 96);
    }

    // Each font the tool sets has, among its families, one installed that writes Japanese.
    void japaneseFontsExist_data()
    {
        QTest::addColumn<QFont>("font");
        applyInterfaceFont();
        QTest::newRow("interface") << QApplication::font();
        QTest::newRow("gothic") << gothicFont(12);
    }
    void japaneseFontsExist()
    {
        QFETCH(QFont, font);
        const QStringList installed = QFontDatabase::families(QFontDatabase::Japanese);
        bool any = false;
        for (const QString& family : font.families())
            any = any || installed.contains(family, Qt::CaseInsensitive);
        QVERIFY2(any, qPrintable(font.families().join(u", "_s) + u" | installed: "_s + installed.join(u", "_s)));
    }

    // Windows' own input method context goes away while a box with its input method off has the
    // focus, and comes back for a box without.
    void inputMethodOffBoxHasNoInputContext()
    {
        QWidget window;
        auto* plain = new QLineEdit(&window);
        auto* off = new InputMethodOffEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(plain);
        layout->addWidget(off);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());
        const auto hasContext = [hwnd] {
            const HIMC context = ImmGetContext(hwnd);
            if (context)
                ImmReleaseContext(hwnd, context);
            return context != nullptr;
        };
        plain->setFocus();
        QTRY_VERIFY(plain->hasFocus());
        QVERIFY(hasContext());
        off->setFocus();
        QTRY_VERIFY(off->hasFocus());
        QVERIFY(!hasContext());
        plain->setFocus();
        QTRY_VERIFY(plain->hasFocus());
        QVERIFY(hasContext());
    }
};

QTEST_MAIN(TestWindowsLook)
#include "tst_windowslook.moc"
