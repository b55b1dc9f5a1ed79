/*
 * Translates between the model's objects and their bus paths. pathOf names an object, and objectAt
 * resolves such a path against the session's current state, so no register of handed-out paths is
 * kept. The forms are /Application, /Document/1, /Document/1/Utility and /Document/1/Entity/2F; a
 * change to one direction needs the same change in the other.
 */
#include "ObjectPaths.h"

#include "QtStrings.h"

#include <QStringList>

#include <utility>

namespace drawserver::objectpaths {

namespace {

const QString ApplicationPath = QStringLiteral("/Application");

using PartFactory = std::shared_ptr<ServerObject> (*)(Session&, std::shared_ptr<Document>);

// The parts of a document below its path, both ways.
struct Part {
    ObjectKind kind;
    const char16_t* name;
    PartFactory make;
};

// Both directions read this table, so a part's name cannot differ between them.
const Part Parts[] = {
    {ObjectKind::Utility, u"Utility", &utilityObject},
    {ObjectKind::ModelSpace, u"ModelSpace", &modelSpaceObject},
    {ObjectKind::SelectionSet, u"SelectionSet", &selectionSetObject},
};

QString documentPath(const Document& document)
{
    return QStringLiteral("/Document/%1").arg(document.id);
}

} // namespace

QString pathOf(const ServerObject& object)
{
    const auto document = object.document();
    switch (object.objectKind()) {
    case ObjectKind::Application:
        return ApplicationPath;
    case ObjectKind::Document:
        return documentPath(*document);
    case ObjectKind::Entity:
        return documentPath(*document) + QStringLiteral("/Entity/") + qtext::str(object.handle());
    default:
        // A kind without a row gets the empty path.
        for (const Part& part : Parts)
            if (part.kind == object.objectKind())
                return documentPath(*document) + u'/' + QStringView(part.name).toString();
    }
    return {};
}

std::shared_ptr<ServerObject> objectAt(Session& session, const QString& path)
{
    if (path == ApplicationPath)
        return session.application();
    const QStringList parts = path.split(u'/');
    // "", "Document", id[, part[, handle]]
    const auto& document = session.document();
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != u"Document" || !document)
        return nullptr;
    bool ok = false;
    // toInt sets `ok`, so the comparison has to come first. "abc" yields 0 and is then refused by
    // `ok`, even for a document with id 0.
    if (parts[2].toInt(&ok) != document->id || !ok)
        return nullptr;
    if (parts.size() == 3)
        return documentObject(session, document);
    if (parts.size() == 4)
        for (const Part& part : Parts)
            if (parts[3] == QStringView(part.name))
                return part.make(session, document);
    if (parts.size() == 5 && parts[3] == u"Entity") {
        const std::u16string handle = qtext::u16(parts[4]);
        // Only a handle already in its normal form is accepted, so other spellings do not become
        // further paths to the same entity.
        if (normalHandle(handle) == handle && std::as_const(document->drawing).find(handle))
            return entityObject(session, document, handle);
    }
    return nullptr;
}

} // namespace drawserver::objectpaths
