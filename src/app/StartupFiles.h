#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ordanex {

// Where the tool keeps its files: the executable's folder, unless a test points elsewhere.
struct AppFolder {
    QString folder;         // the executable's folder
    QString executableName; // the executable's file name, which names the settings file

    static AppFolder ofRunningExecutable();
    // The executable's path with the extension of its file name replaced by ".ini".
    QString settingsFilePath() const;
    QString filePath(const QString& name) const;
};

inline constexpr const char16_t* TargetCadListFileName = u"TargetCAD_APIVersion.txt";

// The names of the files directly in `folder` that match `mask` (* and ?, no regard to case),
// hidden files included, folders not; in the order the file system gives them.
void ListFilesByMask(const QString& folder, const QString& mask, QStringList& list);

// Sorts as the parts-list box keeps its entries: alphabetically, without regard to case.
void sortWithoutCase(QStringList& names);

} // namespace ordanex
