/*
 * Builds paths beside the executable and collects file names there by mask. Each path comes from
 * one pair of folder and executable name, so a caller that fills in another folder redirects them
 * together. Listing and sorting are separate steps: a list is in no dependable order until sorted.
 */
#include "app/StartupFiles.h"

#include "cad/targets/TargetCadList.h"
#include "common/TextUtil.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace ordanex {

AppFolder AppFolder::ofRunningExecutable()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return {exe.absolutePath(), exe.fileName()};
}

QString AppFolder::settingsFilePath() const
{
    // Only the last dot counts: "tool.v2.exe" gives "tool.v2.ini", and a name without a dot just
    // gains ".ini".
    const qsizetype dot = executableName.lastIndexOf(u'.');
    const QString base = dot < 0 ? executableName : executableName.left(dot);
    return filePath(base + QStringLiteral(".ini"));
}

QString AppFolder::filePath(const QString& name) const
{
    return QDir(folder).filePath(name);
}

void ListFilesByMask(const QString& folder, const QString& mask, QStringList& list)
{
    list.clear();
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (wildcardMatch(mask, name))
            list.append(name);
    }
}

void sortWithoutCase(QStringList& names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so names that compare equal keep the order they had.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

} // namespace ordanex
