/*
 * Serves a CAD-like object model from an in-memory drawing. A call enters through invoke or
 * invokeAsync, which wrap it in a Call and hand it to the object's own call(), where it is matched
 * by upper-cased member name and kind. Objects hold a document and at most a handle, not the
 * entity itself, and check that their document is still the open one. Members that ask the user go
 * through awaitAnswer, which finishes at once for invoke and later, by callback, for invokeAsync.
 */
#include "Automation.h"
#include "DrawingFiles.h"

#include "cad/AutomationError.h"
#include "common/TextUtil.h"

#include <QSet>

#include <cmath>

namespace drawserver {

using cad::AutomationError;
using cad::DispatchPtr;
using cad::InvokeKind;
using cad::Variant;
using cad::VariantArray;

namespace {

// Being noreturn, it may end a switch case without a break and a function without a return.
[[noreturn]] void fail(const QString& text)
{
    throw AutomationError(text.toStdString());
}

QString qstr(const Variant& v)
{
    return QString::fromStdU16String(v.toString());
}

double finite(const Variant& v, const char* what)
{
    const double d = v.toDouble();
    if (!std::isfinite(d))
        fail(QStringLiteral("%1 が有限の数ではありません").arg(QString::fromUtf8(what)));
    return d;
}

// A point at infinity or NaN has no place in a drawing: refused as a CAD application does.
Point finitePoint(const Variant& v, const char* what)
{
    const Point p = v.toPoint();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        fail(QStringLiteral("%1 の座標が有限の数ではありません").arg(QString::fromUtf8(what)));
    return p;
}

double positive(const Variant& v, const char* what)
{
    const double d = finite(v, what);
    // Refuses zero as well as negative numbers; infinity and NaN have been turned away by finite
    // already.
    if (!(d > 0))
        fail(QStringLiteral("%1 は正の数でなければなりません").arg(QString::fromUtf8(what)));
    return d;
}

const QString CancelText = QStringLiteral("*キャンセル*");
const QString MissText = QStringLiteral("選択した位置に図形がありません");

// The move converts to the pointer type a Variant can hold. A null from objectAt stays null and is
// passed on as no object.
Variant object(std::shared_ptr<ServerObject> o)
{
    return DispatchPtr(std::move(o));
}

// Parts of an open document share its path prefix and fail once it is closed.
class DocumentPart : public ServerObject {
public:
    DocumentPart(Session& session, std::shared_ptr<Document> document)
        : ServerObject(session), document_(std::move(document))
    {
    }

protected:
    QString documentPath() const { return QStringLiteral("/Document/%1").arg(document_->id); }

    // Compares the documents themselves, not their names or ids. The part's own shared pointer
    // keeps a closed document in memory, so its name can still be read for the message.
    Document& doc() const
    {
        if (session_.document() != document_)
            fail(QStringLiteral("図面 %1 は閉じられています").arg(document_->name));
        return *document_;
    }

    DispatchPtr entityObject(const QString& handle) const;

    std::shared_ptr<Document> document_;
};

// Holds a handle and looks the entity up again in each call, so several of these may stand for one
// entity and all see its present state.
class EntityObject final : public DocumentPart {
public:
    EntityObject(Session& session, std::shared_ptr<Document> document, QString handle)
        : DocumentPart(session, std::move(document)), handle_(std::move(handle))
    {
    }

    QString path() const override { return documentPath() + QStringLiteral("/Entity/") + handle_; }

protected:
    Variant call(Call& c) override
    {
        Document& d = doc();
        Entity& e = d.drawing.at(handle_);
        // The three groups decide which members exist for the entity: single-line kinds have
        // alignment and width factor, MText shares text, height and rotation with them, and block
        // references share the insertion point.
        const bool singleLine = isSingleLineText(e.kind);
        const bool textual = singleLine || e.kind == EntityKind::MText;
        const bool placed = textual || e.kind == EntityKind::BlockReference;

        if (c.get("ENTITYNAME") || c.get("OBJECTNAME"))
            return entityName(e.kind).toStdU16String();
        if (c.get("HANDLE"))
            return e.handle.toStdU16String();
        if (c.method("UPDATE"))
            return {};
        if (c.method("ERASE")) {
            d.drawing.erase(handle_);
            return {};
        }
        if (c.method("COPY"))
            return entityObject(d.drawing.copy(handle_));
        if (c.method("MOVE")) {
            d.drawing.move(handle_, finitePoint(c.required(0), "基点"), finitePoint(c.required(1), "移動先"));
            return {};
        }
        if (c.method("GETBOUNDINGBOX")) {
            // Asking for index 1 proves that two arguments are there, so both assignments below
            // stay within the array.
            c.required(1); // both corners are out parameters
            const Box box = d.drawing.boundingBox(e);
            c.args[0] = box.min;
            c.args[1] = box.max;
            return {};
        }
        if (textual && c.get("TEXTSTRING"))
            return e.text.toStdU16String();
        if (textual && c.put("TEXTSTRING")) {
            e.text = qstr(c.required(0));
            // Single-line text is placed again after a change of its text, height, rotation or
            // width factor, as its points depend on them together with the alignment. MText is
            // left out.
            if (singleLine)
                text::place(e);
            return {};
        }
        if (placed && c.get("INSERTIONPOINT"))
            return e.insertion;
        if (placed && c.put("INSERTIONPOINT")) {
            const Point to = finitePoint(c.required(0), "挿入点");
            // Goes through the drawing's move instead of setting the one field, so a new insertion
            // point is handled like any other move from the old point to the new one.
            d.drawing.move(handle_, e.insertion, to);
            return {};
        }
        if (textual && c.get("HEIGHT"))
            return e.height;
        if (textual && c.put("HEIGHT")) {
            // The value is checked before the assignment, so a refused height leaves the entity as
            // it was.
            e.height = positive(c.required(0), "文字高さ");
            if (singleLine)
                text::place(e);
            return {};
        }
        if (textual && c.get("ROTATION"))
            return e.rotation;
        if (textual && c.put("ROTATION")) {
            e.rotation = finite(c.required(0), "回転角度");
            if (singleLine)
                text::place(e);
            return {};
        }
        if (singleLine && c.get("SCALEFACTOR"))
            return e.scaleFactor;
        if (singleLine && c.put("SCALEFACTOR")) {
            e.scaleFactor = positive(c.required(0), "幅係数");
            text::place(e);
            return {};
        }
        if (singleLine && c.get("ALIGNMENT"))
            return std::int32_t(e.alignment);
        if (singleLine && c.put("ALIGNMENT")) {
            text::setAlignment(e, c.required(0).toInt());
            return {};
        }
        if (singleLine && c.get("TEXTALIGNMENTPOINT"))
            return e.alignmentPoint;
        if (singleLine && c.put("TEXTALIGNMENTPOINT")) {
            text::setAlignmentPoint(e, finitePoint(c.required(0), "文字位置合わせ点"));
            return {};
        }
        if ((e.kind == EntityKind::Attribute || e.kind == EntityKind::AttributeDefinition) && c.get("TAGSTRING"))
            return e.tag.toStdU16String();
        if (e.kind == EntityKind::AttributeDefinition && c.get("PROMPTSTRING"))
            return e.prompt.toStdU16String();
        if (e.kind == EntityKind::Line && c.get("STARTPOINT"))
            return e.start;
        if (e.kind == EntityKind::Line && c.get("ENDPOINT"))
            return e.end;
        if (e.kind == EntityKind::Circle && c.get("CENTER"))
            return e.center;
        if (e.kind == EntityKind::Circle && c.get("RADIUS"))
            return e.radius;
        // Text has answered ROTATION further up. Block references can read theirs here, but no put
        // is offered for it.
        if (e.kind == EntityKind::BlockReference && c.get("ROTATION"))
            return e.rotation;
        if (e.kind == EntityKind::BlockReference && c.get("XSCALEFACTOR"))
            return e.scale.x;
        if (e.kind == EntityKind::BlockReference && c.get("YSCALEFACTOR"))
            return e.scale.y;
        if (e.kind == EntityKind::BlockReference && c.get("ZSCALEFACTOR"))
            return e.scale.z;
        if (e.kind == EntityKind::BlockReference && c.get("NAME"))
            return e.blockName.toStdU16String();
        if (e.kind == EntityKind::BlockReference && c.get("HASATTRIBUTES"))
            return !e.attributes.isEmpty();
        if (e.kind == EntityKind::BlockReference && c.method("GETATTRIBUTES")) {
            VariantArray attributes;
            for (const QString& h : e.attributes)
                attributes.push_back(entityObject(h));
            return attributes;
        }
        // Also reached by a known name that does not fit the entity or the kind of call, such as
        // RADIUS on a line or a put of HANDLE.
        throw AutomationError(
            QStringLiteral("%1 に %2 というメンバーはありません").arg(entityName(e.kind), c.member).toStdString(),
            AutomationError::Kind::UnknownMember);
    }

private:
    QString handle_;
};

DispatchPtr DocumentPart::entityObject(const QString& handle) const
{
    return std::make_shared<EntityObject>(session_, document_, handle);
}

class UtilityObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    QString path() const override { return documentPath() + QStringLiteral("/Utility"); }

protected:
    Variant call(Call& c) override
    {
        // The result is not needed; the call is made because it fails once the document is closed.
        doc();
        if (c.method("PROMPT")) {
            if (const QString text = qstr(c.required(0)); !text.isEmpty())
                session_.showPrompt(text);
            return {};
        }
        if (c.method("GETENTITY"))
            return pickEntity(c, false);
        if (c.method("GETSUBENTITY"))
            return pickEntity(c, true);
        if (c.method("GETPOINT")) {
            std::optional<Point> base;
            // A missing argument reads as empty, so the base point can be left out or passed
            // empty. It is checked before the prompt is shown.
            if (!c.arg(0).isEmpty())
                base = finitePoint(c.arg(0), "基点"); // a base point, if given, must be a point
            const PickRequest request{PickKind::Point, promptOf(c, 1), c.caller, base};
            // The lambda is the second half of the call: it turns the answer into the result,
            // possibly long after GETPOINT itself has returned.
            return awaitAnswer(c, request, [](const PickAnswer& a, VariantArray&) -> Variant {
                switch (a.kind) {
                case PickAnswer::Kind::Point:
                    return a.point;
                case PickAnswer::Kind::Cancel:
                    fail(CancelText);
                case PickAnswer::Kind::Nothing:
                    fail(QStringLiteral("点が指示されませんでした"));
                default:
                    fail(QStringLiteral("点を求めるプロンプトに点以外の応答がありました"));
                }
            });
        }
        throw AutomationError(QStringLiteral("Utility に %1 というメンバーはありません").arg(c.member).toStdString(),
                              AutomationError::Kind::UnknownMember);
    }

private:
    // Besides returning the text it lists the prompt in the session, so it must be called once per
    // request. A missing prompt and an empty one both give an empty text and list nothing.
    QString promptOf(const Call& c, std::size_t index)
    {
        const Variant& prompt = c.arg(index);
        if (prompt.isEmpty())
            return {};
        // A CAD command line shows nothing for an empty prompt, so nothing is listed.
        const QString text = qstr(prompt);
        if (!text.isEmpty())
            session_.showPrompt(text);
        return text;
    }

    Variant pickEntity(Call& c, bool subEntity)
    {
        // The prompt follows the out parameters: index 2 for GETENTITY, whose outs are the object
        // and the point, and index 4 for GETSUBENTITY, which adds the matrix and the context.
        const std::size_t outs = subEntity ? 4 : 2;
        c.required(outs - 1); // the out parameters come first
        const PickRequest request{subEntity ? PickKind::SubEntity : PickKind::Entity, promptOf(c, outs), c.caller};
        return awaitAnswer(c, request, [this, subEntity](const PickAnswer& a, VariantArray& args) -> Variant {
            // Checked again, because the document may have been closed while the prompt was
            // waiting.
            Document& d = doc();
            QString handle;
            switch (a.kind) {
            case PickAnswer::Kind::Entity:
                handle = a.handle;
                break;
            case PickAnswer::Kind::Selection:
                // A selection is accepted as a pick if it holds exactly one entity; none or
                // several are refused.
                if (a.handles.size() != 1)
                    fail(QStringLiteral("図形を 1 つ選ぶプロンプトに %1 個の選択がありました").arg(a.handles.size()));
                handle = a.handles.front();
                break;
            // Not an error: the caller sees a null object in the first out parameter, and the
            // others keep what they had.
            case PickAnswer::Kind::Nothing:
                args[0] = DispatchPtr();
                return {};
            case PickAnswer::Kind::Cancel:
                fail(CancelText);
            case PickAnswer::Kind::Miss:
                fail(MissText);
            case PickAnswer::Kind::Point:
                fail(QStringLiteral("図形を選ぶプロンプトに点の応答がありました"));
            }
            if (!subEntity) {
                // The entity returned supplies the handle and the point, since it need not be the
                // one the answer named.
                const Entity& picked = d.drawing.pickTarget(handle, false);
                args[0] = entityObject(picked.handle);
                args[1] = d.drawing.pickPoint(picked);
                return {};
            }
            const NestedPick pick = d.drawing.resolvePick(handle);
            const Entity& picked = d.drawing.at(pick.entity);
            args[0] = entityObject(picked.handle);
            // The pick point lies in the nested entity's own coordinates; the matrix carries it
            // through the enclosing block references.
            args[1] = pick.matrix.apply(d.drawing.pickPoint(picked));
            VariantArray matrix;
            // Handed over as an array of rows with four numbers each.
            for (const auto& row : pick.matrix.m)
                matrix.push_back(VariantArray{row[0], row[1], row[2], row[3]});
            args[2] = matrix;
            // The block references it was picked in, innermost first; empty at the top level.
            if (pick.references.isEmpty()) {
                args[3] = Variant();
            } else {
                VariantArray context;
                // The list runs from the outermost reference inwards, so it is walked backwards: A
                // holding B gives B, A.
                for (auto it = pick.references.crbegin(); it != pick.references.crend(); ++it)
                    context.push_back(entityObject(*it));
                args[3] = context;
            }
            return {};
        });
    }
};

class ModelSpaceObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    QString path() const override { return documentPath() + QStringLiteral("/ModelSpace"); }

protected:
    Variant call(Call& c) override
    {
        Document& d = doc();
        if (c.method("ADDTEXT")) {
            Entity e;
            e.kind = EntityKind::Text;
            e.text = qstr(c.required(0));
            e.insertion = finitePoint(c.required(1), "挿入点");
            e.height = positive(c.required(2), "文字高さ");
            return entityObject(d.drawing.add(std::move(e)));
        }
        if (c.get("COUNT"))
            return std::int32_t(d.drawing.order().size());
        if (c.method("ITEM")) {
            const int i = c.required(0).toInt();
            // Indexes count from 0, so with three entities 0 to 2 are valid and 3 is refused.
            if (i < 0 || i >= d.drawing.order().size())
                fail(QStringLiteral("モデル空間に %1 番目の図形はありません").arg(i));
            return entityObject(d.drawing.order().at(i));
        }
        throw AutomationError(
            QStringLiteral("ModelSpace に %1 というメンバーはありません").arg(c.member).toStdString(),
            AutomationError::Kind::UnknownMember);
    }
};

class SelectionSetObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    QString path() const override { return documentPath() + QStringLiteral("/SelectionSet"); }

protected:
    Variant call(Call& c) override
    {
        Document& d = doc();
        if (c.method("CLEAR")) {
            d.selection.clear();
            return {};
        }
        if (c.get("COUNT"))
            return std::int32_t(d.selection.size());
        if (c.method("ITEM")) {
            const int i = c.required(0).toInt();
            if (i < 0 || i >= d.selection.size())
                fail(QStringLiteral("選択セットに %1 番目の図形はありません").arg(i));
            return entityObject(d.selection.at(i));
        }
        if (c.method("ERASE")) {
            // Entities erased meanwhile by other means are gone already.
            QStringList present;
            // The selection keeps handles, not entities, so some may no longer be in the drawing.
            // They are sorted out first and the rest goes to erase in one call.
            for (const QString& h : std::as_const(d.selection))
                if (d.drawing.find(h))
                    present << h;
            d.drawing.erase(present);
            d.selection.clear();
            return {};
        }
        if (c.method("SELECTONSCREEN"))
            return selectOnScreen(c);
        throw AutomationError(
            QStringLiteral("SelectionSet に %1 というメンバーはありません").arg(c.member).toStdString(),
            AutomationError::Kind::UnknownMember);
    }

private:
    // Only the entity type (group code 0) is filtered on; several patterns may be separated by
    // commas inside one string.
    static std::optional<QString> typeFilter(const Variant& types, const Variant& data)
    {
        // No filter at all is told apart from a filter with an empty pattern: with nullopt the
        // type test is skipped altogether.
        if (types.isEmpty() && data.isEmpty())
            return std::nullopt;
        std::vector<int> codes;
        // Group codes may arrive as an array of 16-bit integers or as an array of variants; both
        // end up as plain ints.
        if (types.type() == Variant::Type::Int16Array) {
            for (auto code : types.toInt16Array())
                codes.push_back(code);
        } else {
            for (const Variant& code : types.toArray())
                codes.push_back(code.toInt());
        }
        const VariantArray& values = data.toArray();
        if (codes.size() != values.size())
            fail(QStringLiteral("選択フィルタの型と値の数が合いません"));
        QStringList patterns;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] != 0)
                fail(QStringLiteral("選択フィルタのグループコード %1 には対応していません").arg(codes[i]));
            patterns << qstr(values[i]);
        }
        // Several entries become alternatives of one pattern list: two entries "TEXT" and "LINE"
        // give "TEXT,LINE", the same as one entry holding that string.
        return patterns.join(u',');
    }

    Variant selectOnScreen(Call& c)
    {
        // Read before the prompt, so a bad filter fails the call without waiting for an answer.
        // The lambda takes a copy, as it may run after this function has returned.
        const auto filter = typeFilter(c.arg(0), c.arg(1));
        return awaitAnswer(c, {PickKind::Selection, {}, c.caller},
                           [this, filter](const PickAnswer& a, VariantArray&) -> Variant {
                               Document& d = doc();
                               QStringList handles;
                               switch (a.kind) {
                               case PickAnswer::Kind::Selection:
                                   handles = a.handles;
                                   break;
                               case PickAnswer::Kind::Entity:
                                   handles = {a.handle};
                                   break;
                               // Answering with nothing ends the prompt without an error and
                               // leaves the selection as it is.
                               case PickAnswer::Kind::Nothing:
                                   return {};
                               case PickAnswer::Kind::Cancel:
                                   fail(CancelText);
                               case PickAnswer::Kind::Point:
                               case PickAnswer::Kind::Miss:
                                   fail(QStringLiteral("図形を選択するプロンプトに点の応答がありました"));
                               }
                               // The set answers whether a handle is in already, while the list
                               // keeps the order of picking. New picks are added to the old: with
                               // A selected, picking B, A, B gives A, B.
                               QSet<QString> selected(d.selection.cbegin(), d.selection.cend());
                               for (const QString& h : handles) {
                                   const Entity& e = d.drawing.pickTarget(h, false);
                                   if (filter && !matchesTypeFilter(*filter, e.kind))
                                       continue;
                                   if (!selected.contains(e.handle)) {
                                       selected.insert(e.handle);
                                       d.selection.append(e.handle);
                                   }
                               }
                               return {};
                           });
    }
};

class DocumentObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    QString path() const override { return documentPath(); }

protected:
    Variant call(Call& c) override
    {
        Document& d = doc();
        // Parts are fetched by path from the session, so a member read here and a lookup by path
        // lead to the same kind of object.
        if (c.get("UTILITY"))
            return object(session_.objectAt(path() + QStringLiteral("/Utility")));
        if (c.get("MODELSPACE"))
            return object(session_.objectAt(path() + QStringLiteral("/ModelSpace")));
        if (c.get("ACTIVESELECTIONSET"))
            return object(session_.objectAt(path() + QStringLiteral("/SelectionSet")));
        if (c.get("NAME"))
            return d.name.toStdU16String();
        if (c.method("STARTUNDOMARK")) {
            d.startUndoMark();
            return {};
        }
        if (c.method("ENDUNDOMARK")) {
            d.endUndoMark();
            return {};
        }
        if (c.method("GETVARIABLE")) {
            // Upper-cased here and in SETVARIABLE, so names are found whatever their case.
            const QString name = qstr(c.required(0)).toUpper();
            const auto it = d.variables.find(name);
            if (it == d.variables.end())
                fail(QStringLiteral("システム変数 %1 はありません").arg(name));
            return it->second;
        }
        if (c.method("SETVARIABLE")) {
            // Creates the variable if it is new, whereas reading an unknown one fails.
            d.variables[qstr(c.required(0)).toUpper()] = c.required(1);
            return {};
        }
        if (c.method("HANDLETOOBJECT")) {
            const QString handle = qstr(c.required(0));
            // Takes the handle from the entity found, so the new object carries the drawing's own
            // spelling and not the caller's.
            return entityObject(d.drawing.at(handle).handle);
        }
        throw AutomationError(
            QStringLiteral("Document に %1 というメンバーはありません").arg(c.member).toStdString(),
            AutomationError::Kind::UnknownMember);
    }
};

class ApplicationObject final : public ServerObject {
public:
    using ServerObject::ServerObject;
    QString path() const override { return QStringLiteral("/Application"); }

protected:
    Variant call(Call& c) override
    {
        if (c.get("ACTIVEDOCUMENT")) {
            const auto& document = session_.document();
            if (!document)
                fail(QStringLiteral("開いている図面がありません"));
            return object(session_.objectAt(QStringLiteral("/Document/%1").arg(document->id)));
        }
        if (c.get("HWND"))
            return std::int32_t(session_.windowId);
        throw AutomationError(
            QStringLiteral("Application に %1 というメンバーはありません").arg(c.member).toStdString(),
            AutomationError::Kind::UnknownMember);
    }
};

} // namespace

// --- document

Document::Document(int id, QString name, DrawingFile file)
    : id(id), name(std::move(name)), drawing(std::move(file.drawing)), variables(std::move(file.variables))
{
    // Adds the default if the file brought no value; one read from the file is kept.
    variables.try_emplace(QStringLiteral("DIMSCALE"), 1.0);
}

void Document::startUndoMark()
{
    // Marks do not nest: a second start ends the open group first.
    if (groupOpen_)
        endUndoMark();
    // A copy of the whole drawing as it stands before the group's changes. Variables and the
    // selection are not in it, so an undo leaves them alone.
    groupStart_ = drawing;
    groupOpen_ = true;
}

void Document::endUndoMark()
{
    // An end without a start is ignored, as a CAD command line ignores it.
    if (!groupOpen_)
        return;
    groupOpen_ = false;
    // What is stored is the state at the start of the group. After start, two changes and end, one
    // undo takes back both.
    closedGroups_.push_back(std::move(groupStart_));
}

void Document::undo()
{
    if (groupOpen_)
        fail(QStringLiteral("取り消しグループが開いたままです"));
    if (closedGroups_.empty())
        fail(QStringLiteral("取り消すグループがありません"));
    // The copy has to be restored before pop_back destroys it. Groups come back last first, and an
    // undone group cannot be repeated from here.
    drawing.restore(closedGroups_.back());
    closedGroups_.pop_back();
}

// --- session

Session::Session(InputSource& input) : input_(input) {}

void Session::newDrawing()
{
    // The fresh id goes into the name and the path, so paths made for the former document no
    // longer resolve.
    const int id = nextDocumentId_++;
    document_ = std::make_shared<Document>(id, QStringLiteral("Drawing%1.dwg").arg(id), DrawingFile{});
}

void Session::open(const QString& path)
{
    // The file is read before the session is touched, so a failure leaves the open document in
    // place. The name is what follows the last slash: "plans/a.dwg" gives "a.dwg".
    open(openDrawingFile(path), path.section(u'/', -1));
}

void Session::save(const QString& path) const
{
    if (!document_)
        fail(QStringLiteral("開いている図面がありません"));
    saveDrawingFile(path, document_->drawing, document_->variables);
}

void Session::open(DrawingFile file, const QString& name)
{
    document_ = std::make_shared<Document>(nextDocumentId_++, name, std::move(file));
}

void Session::close()
{
    // Parts handed out earlier may keep the document in memory, but their calls fail from now on,
    // as the session no longer holds it.
    document_.reset();
}

std::shared_ptr<ServerObject> Session::application()
{
    return std::make_shared<ApplicationObject>(*this);
}

// Gives null, not an error, for a path that leads nowhere. The objects are made anew for each
// lookup and share the document.
std::shared_ptr<ServerObject> Session::objectAt(const QString& path)
{
    if (path == u"/Application")
        return application();
    const QStringList parts = path.split(u'/');
    // "", "Document", id[, part[, handle]]
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != u"Document" || !document_)
        return nullptr;
    bool ok = false;
    // toInt gives 0 for text that is no number, so ok is needed too. It is read after the
    // conversion has set it, which the order of || guarantees.
    if (parts[2].toInt(&ok) != document_->id || !ok)
        return nullptr;
    if (parts.size() == 3)
        return std::make_shared<DocumentObject>(*this, document_);
    if (parts.size() == 4 && parts[3] == u"Utility")
        return std::make_shared<UtilityObject>(*this, document_);
    if (parts.size() == 4 && parts[3] == u"ModelSpace")
        return std::make_shared<ModelSpaceObject>(*this, document_);
    if (parts.size() == 4 && parts[3] == u"SelectionSet")
        return std::make_shared<SelectionSetObject>(*this, document_);
    // Accepts a handle in its normal spelling alone, so an entity has one path, and requires the
    // entity to exist at this moment.
    if (parts.size() == 5 && parts[3] == u"Entity" && normalHandle(parts[4]) == parts[4]
        && document_->drawing.find(parts[4]))
        return std::make_shared<EntityObject>(*this, document_, parts[4]);
    return nullptr;
}

// --- calls

bool Call::method(const char* name) const
{
    return kind == InvokeKind::Method && member == QLatin1String(name);
}

bool Call::get(const char* name) const
{
    // A method call without arguments counts as a read too, for callers that do not tell the two
    // apart. With an argument it no longer matches.
    return (kind == InvokeKind::PropertyGet || (kind == InvokeKind::Method && args.empty()))
           && member == QLatin1String(name);
}

bool Call::put(const char* name) const
{
    return kind == InvokeKind::PropertyPut && member == QLatin1String(name);
}

const Variant& Call::arg(std::size_t i) const
{
    // Static, so that the returned reference stays valid after the call.
    static const Variant none;
    return i < args.size() ? args[i] : none;
}

const Variant& Call::required(std::size_t i) const
{
    if (i >= args.size())
        fail(QStringLiteral("%1 の引数が足りません").arg(member));
    return args[i];
}

// Reports the outcome through `done`, errors included, and throws none of the call's own. For a
// prompt, awaitAnswer takes over `done` and this function returns without a result.
void ServerObject::invokeAsync(QStringView member, InvokeKind kind, VariantArray args, Done done,
                               const QString& caller)
{
    Call c;
    c.caller = caller;
    c.member = ordanex::asciiUpper(member);
    c.kind = kind;
    c.args = std::move(args);
    c.done = done;
    Outcome out;
    try {
        out.result = call(c);
        // The arguments were copied for the callback, and what call returned is a mere
        // placeholder.
        if (c.deferred)
            return;
        out.args = std::move(c.args);
    } catch (...) {
        out.error = std::current_exception();
    }
    // Stands outside the try block, so an exception from `done` itself does not make it run a
    // second time.
    done(std::move(out));
}

Variant ServerObject::invoke(std::u16string_view member, InvokeKind kind, VariantArray& args)
{
    Call c;
    c.member = ordanex::asciiUpper(QStringView(member.data(), qsizetype(member.size())));
    c.kind = kind;
    // The call works on a copy that is written back after success. If it throws, the caller's
    // arguments are unchanged, even if some out parameters had been set.
    c.args = args;
    c.mustAnswerNow = true;
    Variant result = call(c);
    args = std::move(c.args);
    return result;
}

Variant ServerObject::awaitAnswer(Call& c, const PickRequest& request, Finish finish)
{
    // invoke has to return with the result, so it cannot wait: the answer must be ready now or the
    // call fails.
    if (c.mustAnswerNow) {
        const auto answer = session_.input().answerNow(request);
        if (!answer)
            fail(QStringLiteral("プロンプトへの応答が用意されていません"));
        return finish(*answer, c.args);
    }
    c.deferred = true;
    // The Call ends with invokeAsync, so `done` and the arguments are copied into the callback.
    // `self` keeps the object alive until the answer comes, because finish may hold a bare this
    // pointer.
    session_.input().request(request, [self = shared_from_this(), done = c.done, args = c.args,
                                       finish](const PickAnswer& answer) mutable {
        Outcome out;
        try {
            // finish may throw, for a cancelled prompt for example; that becomes the outcome's
            // error instead of escaping into the input source.
            out.result = finish(answer, args);
            out.args = std::move(args);
        } catch (...) {
            out.error = std::current_exception();
        }
        done(std::move(out));
    });
    return {};
}

} // namespace drawserver
