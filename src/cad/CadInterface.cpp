/*
 * Turns typed calls into late-bound ones: arguments are packed into Variants and sent through the
 * Dispatch that target() yields, and answers are read back with conversions that throw on the
 * wrong type. Navigation runs from CadApplication to a CadDocument and on to its utility, model
 * space and selection set. Objects that must exist pass through requireObject, while picks may
 * come back without an entity. Undo marks also keep a local count, shared by copies of a document.
 */
#include "cad/CadInterface.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"

#include <cmath>

namespace ordanex::cad {

namespace {

// Members the tool relies on for an object: an empty answer would only fail later, and less
// clearly, so it fails here.
DispatchPtr requireObject(const Variant& v, std::u16string_view member)
{
    // Null covers both an Empty answer and an Object holding no pointer; any other type has
    // already thrown inside toObject().
    DispatchPtr object = v.toObject();
    if (!object)
        throw AutomationError(toUtf8(member) + ": オブジェクトが返されませんでした");
    return object;
}

Point pointOrOrigin(const Variant& v)
{
    // An out slot left Empty reads as (0, 0, 0), so test the entity, not the point, to tell
    // whether something was picked.
    return v.isEmpty() ? Point{} : v.toPoint();
}

} // namespace

Dispatch& CadObject::target() const
{
    if (!object_)
        throw AutomationError("オブジェクトがありません");
    return *object_;
}

// --- entity

std::u16string CadEntity::EntityName() const
{
    // toString() returns a reference into a temporary Variant; returning by value copies the text
    // before that temporary goes.
    return target().get(u"EntityName").toString();
}

std::u16string CadEntity::Handle() const
{
    return target().get(u"Handle").toString();
}

Point CadEntity::InsertionPoint() const
{
    return target().get(u"InsertionPoint").toPoint();
}

void CadEntity::TextString(const std::u16string& text) const
{
    target().put(u"TextString", text);
}

void CadEntity::Alignment(std::int32_t code) const
{
    target().put(u"Alignment", code);
}

void CadEntity::TextAlignmentPoint(const Point& p) const
{
    target().put(u"TextAlignmentPoint", p);
}

void CadEntity::ScaleFactor(double factor) const
{
    target().put(u"ScaleFactor", factor);
}

void CadEntity::Rotation(double radians) const
{
    target().put(u"Rotation", radians);
}

CadEntity CadEntity::Copy() const
{
    return CadEntity(requireObject(target().call(u"Copy"), u"Copy"));
}

void CadEntity::Move(const Point& from, const Point& to) const
{
    target().call(u"Move", {from, to});
}

CadEntity::Box CadEntity::GetBoundingBox() const
{
    // invoke() is called directly because call() takes its own copy of the arguments, so corners
    // written back there would be lost.
    VariantArray args{Variant(), Variant()};
    target().invoke(u"GetBoundingBox", InvokeKind::Method, args);
    return {args.at(0).toPoint(), args.at(1).toPoint()};
}

void CadEntity::Update() const
{
    target().call(u"Update");
}

void CadEntity::Erase() const
{
    target().call(u"Erase");
}

// --- utility

EntityPick CadUtility::GetEntity(const std::u16string& prompt) const
{
    // Slots 0 and 1 receive the entity and the point. An Empty slot 0 becomes an empty CadEntity
    // instead of an error.
    VariantArray args{Variant(), Variant(), prompt};
    target().invoke(u"GetEntity", InvokeKind::Method, args);
    return {CadEntity(args.at(0).toObject()), pointOrOrigin(args.at(1))};
}

EntityPick CadUtility::GetSubEntity(const std::u16string& prompt) const
{
    // Slots 2 and 3 hold their places so that the prompt stays fifth.
    VariantArray args{Variant(), Variant(), Variant(), Variant(), prompt};
    target().invoke(u"GetSubEntity", InvokeKind::Method, args);
    return {CadEntity(args.at(0).toObject()), pointOrOrigin(args.at(1))};
}

Point CadUtility::GetPoint(const std::u16string& prompt) const
{
    return target().call(u"GetPoint", {Variant(), prompt}).toPoint();
}

Point CadUtility::GetPoint(const Point& base, const std::u16string& prompt) const
{
    return target().call(u"GetPoint", {base, prompt}).toPoint();
}

void CadUtility::Prompt(const std::u16string& message) const
{
    target().call(u"Prompt", {message});
}

// --- model space, selection set

CadEntity CadModelSpace::AddText(const std::u16string& text, const Point& insertion, double height) const
{
    return CadEntity(requireObject(target().call(u"AddText", {text, insertion, height}), u"AddText"));
}

void CadSelectionSet::Clear() const
{
    target().call(u"Clear");
}

void CadSelectionSet::SelectOnScreen(const EntityFilter& filter) const
{
    // The two arrays pair up by index: the pattern TEXT sends int16[0] and ["TEXT"].
    target().call(u"SelectOnScreen", {filter.filterType(), filter.filterData()});
}

std::int32_t CadSelectionSet::Count() const
{
    return target().get(u"Count").toInt();
}

CadEntity CadSelectionSet::Item(std::int32_t index) const
{
    return CadEntity(requireObject(target().call(u"Item", {index}), u"Item"));
}

void CadSelectionSet::Erase() const
{
    target().call(u"Erase");
}

// --- document

CadDocument::CadDocument(DispatchPtr object) : CadObject(std::move(object))
{}

CadUtility CadDocument::Utility() const
{
    return CadUtility(requireObject(target().get(u"Utility"), u"Utility"));
}

CadModelSpace CadDocument::ModelSpace() const
{
    return CadModelSpace(requireObject(target().get(u"ModelSpace"), u"ModelSpace"));
}

CadSelectionSet CadDocument::ActiveSelectionSet() const
{
    return CadSelectionSet(requireObject(target().get(u"ActiveSelectionSet"), u"ActiveSelectionSet"));
}

void CadDocument::StartUndoMark() const
{
    target().call(u"StartUndoMark");
    // Counted after the call, so a mark that throws leaves the count as it was.
    ++*openUndoGroups_;
}

void CadDocument::EndUndoMark() const
{
    target().call(u"EndUndoMark");
    // Ending a group this count never saw, such as one opened through a separately obtained
    // wrapper, leaves it at 0 rather than -1.
    if (*openUndoGroups_ > 0)
        --*openUndoGroups_;
}

Variant CadDocument::GetVariable(const std::u16string& name) const
{
    return target().call(u"GetVariable", {name});
}

CadEntity CadDocument::HandleToObject(const std::u16string& handle) const
{
    return CadEntity(requireObject(target().call(u"HandleToObject", {handle}), u"HandleToObject"));
}

// --- application

CadDocument CadApplication::ActiveDocument() const
{
    // Each call builds a wrapper with its own undo count starting at 0, so marks that must balance
    // belong on one CadDocument or its copies.
    return CadDocument(requireObject(target().get(u"ActiveDocument"), u"ActiveDocument"));
}

WindowId CadApplication::HWND() const
{
    const Variant v = target().get(u"HWND");
    // Handles are unsigned; a 32-bit integer that reads negative is its upper half set.
    if (v.type() == Variant::Type::Double) {
        const double d = v.toDouble();
        // The upper bound is 2^64, which keeps the cast in range; negative, fractional and NaN
        // values fall through to toInt().
        if (d >= 0 && std::trunc(d) == d && d < 18446744073709551616.0)
            return static_cast<WindowId>(d);
    }
    // Going through 32 unsigned bits avoids sign extension: -2 becomes 4294967294, not a value
    // near 2^64.
    return static_cast<std::uint32_t>(v.toInt());
}

} // namespace ordanex::cad
