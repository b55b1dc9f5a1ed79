#pragma once

#include <QStackedWidget>
#include <QString>
#include <QTest>
#include <QWidget>

#include <source_location>

// Controls of a window found by their objectName, as the operator finds them by their captions:
// the tests reach the main window through what it shows, not through its members.
namespace controls {

namespace detail {

// Only the window's own controls: its dialogs reuse names such as ComboBox1 and CheckBox2.
template <typename T>
T* find(const QWidget& window, const QString& name)
{
    for (T* c : window.findChildren<T*>(name))
        if (c->window() == &window)
            return c;
    return nullptr;
}

// Shown when its tab page is: a page that is not the current one does not hide its controls.
inline bool shownOnItsPage(const QWidget& control, const QWidget& window)
{
    for (const QWidget* w = &control; w && w != &window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return false;
    return true;
}

template <typename T>
T& found(const QWidget& window, const char* name, const std::source_location& at)
{
    T* c = find<T>(window, QString::fromLatin1(name));
    if (!c) {
        // Nothing sensible can follow in the test, so it ends here.
        qFatal("%s:%u: %s has no control %s of type %s", at.file_name(), unsigned(at.line()),
               qPrintable(window.objectName()), name, T::staticMetaObject.className());
    }
    return *c;
}

} // namespace detail

// The control `name` of `window`. The running test fails when the control is hidden (other
// than by its tab page not being current) or disabled, and ends when there is none.
template <typename T = QWidget>
T& control(const QWidget& window, const char* name, std::source_location at = std::source_location::current())
{
    T& c = detail::found<T>(window, name, at);
    if (!detail::shownOnItsPage(c, window))
        QTest::qFail(qPrintable(QStringLiteral("control %1 is hidden").arg(QLatin1String(name))), at.file_name(),
                     int(at.line()));
    else if (!c.isEnabled())
        QTest::qFail(qPrintable(QStringLiteral("control %1 is disabled").arg(QLatin1String(name))), at.file_name(),
                     int(at.line()));
    return c;
}

// The same for a control that a test wants to see hidden or disabled, or to set up before it
// is shown: only its absence is a failure.
template <typename T = QWidget>
T& anyControl(const QWidget& window, const char* name, std::source_location at = std::source_location::current())
{
    return detail::found<T>(window, name, at);
}

} // namespace controls
