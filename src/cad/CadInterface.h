#pragma once

#include "cad/Dispatch.h"
#include "cad/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ordanex::cad {

// A native window id: the X11 window id on Linux, the HWND value on Windows.
using WindowId = std::uint64_t;
// A handle of 0 names no window: the application has none, or does not say.
inline constexpr WindowId NoWindow = 0;

// The typed side of the CAD application's automation objects: one method per member the tool
// uses, named as the object model names it. Each wrapper holds a reference to its object; an
// empty wrapper (no object) fails every call with an AutomationError.
class CadObject {
public:
    CadObject() = default;
    explicit CadObject(DispatchPtr object) : object_(std::move(object)) {}

    explicit operator bool() const { return object_ != nullptr; }
    const DispatchPtr& object() const { return object_; }

protected:
    Dispatch& target() const;

private:
    DispatchPtr object_;
};

// Restricts an on-screen selection to entity types matching a wildcard pattern: the filter
// types hold the group code 0 (entity type), the filter data the pattern.
class EntityFilter {
public:
    explicit EntityFilter(std::u16string pattern) : pattern_(std::move(pattern)) {}

    const std::u16string& pattern() const { return pattern_; }
    Variant filterType() const { return Int16Array{0}; }
    Variant filterData() const { return VariantArray{Variant(pattern_)}; }

private:
    std::u16string pattern_;
};

class CadEntity : public CadObject {
public:
    using CadObject::CadObject;

    std::u16string EntityName() const;
    std::u16string Handle() const;
    Point InsertionPoint() const;

    void TextString(const std::u16string& text) const;
    void Alignment(std::int32_t code) const;
    void TextAlignmentPoint(const Point& p) const;
    void ScaleFactor(double factor) const;
    void Rotation(double radians) const;

    CadEntity Copy() const;
    void Move(const Point& from, const Point& to) const;

    struct Box {
        Point min;
        Point max;
    };
    Box GetBoundingBox() const;

    void Update() const;
    void Erase() const;
};

// What a pick returns: the entity (empty when nothing was picked) and the picked point.
struct EntityPick {
    CadEntity entity;
    Point point;
};

class CadUtility : public CadObject {
public:
    using CadObject::CadObject;

    EntityPick GetEntity(const std::u16string& prompt) const;
    // Also picks an attribute inside a block reference; the matrix and context are dropped.
    EntityPick GetSubEntity(const std::u16string& prompt) const;
    Point GetPoint(const std::u16string& prompt) const;
    // The CAD application draws a rubber band from the base point.
    Point GetPoint(const Point& base, const std::u16string& prompt) const;
    void Prompt(const std::u16string& message) const;
};

class CadModelSpace : public CadObject {
public:
    using CadObject::CadObject;

    CadEntity AddText(const std::u16string& text, const Point& insertion, double height) const;
};

class CadSelectionSet : public CadObject {
public:
    using CadObject::CadObject;

    // Empties the set; the entities stay in the drawing.
    void Clear() const;
    void SelectOnScreen(const EntityFilter& filter) const;
    std::int32_t Count() const;
    CadEntity Item(std::int32_t index) const;
    // Deletes every entity of the set from the drawing.
    void Erase() const;
};

// Copies share the count of undo groups opened and not yet closed, so that whoever runs an
// operation can close a group its body left open.
class CadDocument : public CadObject {
public:
    CadDocument() = default;
    explicit CadDocument(DispatchPtr object);

    CadUtility Utility() const;
    CadModelSpace ModelSpace() const;
    CadSelectionSet ActiveSelectionSet() const;

    void StartUndoMark() const;
    void EndUndoMark() const;
    int openUndoGroups() const { return *openUndoGroups_; }

    Variant GetVariable(const std::u16string& name) const;
    CadEntity HandleToObject(const std::u16string& handle) const;

private:
    std::shared_ptr<int> openUndoGroups_ = std::make_shared<int>(0);
};

class CadApplication : public CadObject {
public:
    using CadObject::CadObject;

    // Fails when no drawing is open.
    CadDocument ActiveDocument() const;
    WindowId HWND() const;
};

} // namespace ordanex::cad
