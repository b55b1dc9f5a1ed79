/*
 * Sits between the file layer and the DXF reader and writer, and adds the handling of versions. A
 * drawing that came from DXF carries a source object with its version; that object decides whether
 * a requested version is checked against the list for new drawings or passed on as it is.
 */
#include "DrawingFilesDxf.h"

#include "DrawingDxf.h"
#include "DxfSource.h"
#include "DxfWriter.h"
#include "cad/AutomationError.h"

#include <algorithm>

namespace drawserver::dxffiles {

namespace {

QString versionName(const std::string& acadver)
{
    // clang-format off
    static const std::pair<const char*, const char*> Names[] = {
        {"AC1009", "R12"}, {"AC1012", "R13"}, {"AC1014", "R14"}, {"AC1015", "R2000"}, {"AC1018", "R2004"},
        {"AC1021", "R2007"}, {"AC1024", "R2010"}, {"AC1027", "R2013"}, {"AC1032", "R2018"},
    };
    // clang-format on
    for (const auto& [code, name] : Names)
        if (acadver == code)
            return QString::fromLatin1(name);
    // A code outside the table is shown as it stands, so a file of another version still has a
    // name.
    return QString::fromStdString(acadver);
}

} // namespace

std::vector<Version> newDrawingVersions()
{
    // The usual one, R2000, first; the others oldest first.
    std::vector<Version> versions{{versionName("AC1015"), "AC1015"}};
    // The first entry is already in the list, so it is skipped here; otherwise R2000 would be
    // offered twice.
    for (const dxf::Version& v : dxf::newDrawingVersions())
        if (v.acadver != versions.front().acadver)
            versions.push_back({QString::fromLatin1(v.name), v.acadver});
    return versions;
}

std::optional<Version> keptVersion(const Drawing& drawing)
{
    // The cast gives null both for a drawing without a source and for a source of another kind, so
    // both count as not read from DXF.
    const auto* source = dynamic_cast<const dxf::Source*>(drawing.source.get());
    if (!source)
        return std::nullopt;
    return Version{versionName(source->version), source->version};
}

DrawingFile read(const QByteArray& dxf)
{
    return readDrawingDxf(dxf);
}

QByteArray write(const Drawing& drawing, const Variables& variables, const std::string& acadver)
{
    const auto versions = newDrawingVersions();
    // The version is checked only when one is asked for and the drawing keeps none of its own. A
    // drawing from DXF therefore passes with a version that is not in the list.
    if (!acadver.empty() && !keptVersion(drawing)
        && std::none_of(versions.begin(), versions.end(), [&](const Version& v) { return v.acadver == acadver; }))
        throw ordanex::cad::AutomationError("DXF の版 " + acadver + " では書き出せません");
    return acadver.empty() ? writeDrawingDxf(drawing, variables) : writeDrawingDxf(drawing, variables, acadver);
}

} // namespace drawserver::dxffiles
