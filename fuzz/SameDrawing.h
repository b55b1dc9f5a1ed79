/*
 * Compares two drawings field by field for the fuzz targets, which save a drawing, read it back
 * and check that nothing changed. The comparison runs downwards: file, drawing, then entities,
 * block definitions and tables, and ends in one rule for floating-point numbers that carries the
 * tolerance. Entities refer to each other by handle, so the drawing level looks handles up in both
 * drawings and the entity level compares only what an entity itself holds. Order counts in each
 * list, and the first difference ends the comparison.
 */
#pragma once

// Whether two drawings hold the same: entities in the same order and lists, block definitions,
// layers, text styles, shapes and variables.
#include "FuzzSupport.h"

#include "model/Document.h"

#include <cmath>

namespace fuzz {

// Numbers are equal within `tolerance` relative to their size (0: exactly); NaN equals NaN.
class DrawingComparison {
public:
    explicit DrawingComparison(double tolerance = 0) : tolerance_(tolerance) {}

    // The second drawing may define empty blocks the first only refers to (a file must define
    // every block it places).
    DrawingComparison& allowingDefinedReferences()
    {
        // Returns the object itself so that the option can be set on a temporary within the
        // expression that calls same(). From then on the arguments are not interchangeable: the
        // first must be the original, the second the one read back.
        definedReferences_ = true;
        return *this;
    }

    bool same(const drawserver::DrawingFile& a, const drawserver::DrawingFile& b) const
    {
        // The sizes are compared first because this form of std::equal takes its length from the
        // first range alone and would read past the end of a shorter second one.
        return same(a.drawing, b.drawing) && a.variables.size() == b.variables.size()
            && std::equal(
                   a.variables.begin(), a.variables.end(), b.variables.begin(),
                   [this](const auto& x, const auto& y) { return x.first == y.first && same(x.second, y.second); });
    }

private:
    bool same(double a, double b) const
    {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        // Exact equality comes first because the difference of two equal infinities is NaN, which
        // would fail the second test. With 1e-12, values near 1000 may differ by about 1e-9, but 0
        // matches nothing except zero, however small the other value.
        return a == b || std::abs(a - b) <= tolerance_ * std::max(std::abs(a), std::abs(b));
    }
    bool same(const drawserver::Point& a, const drawserver::Point& b) const
    {
        return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
    }
    template <typename T, typename Same>
    static bool all(const std::vector<T>& a, const std::vector<T>& b, Same same)
    {
        // Given both ends of both ranges, std::equal also reports lists of different length as
        // unequal.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
    }
    bool same(const ordanex::cad::Variant& a, const ordanex::cad::Variant& b) const
    {
        using Type = ordanex::cad::Variant::Type;
        if (a.type() == Type::Double && b.type() == Type::Double)
            return same(a.toDouble(), b.toDouble());
        if (a.type() == Type::Point && b.type() == Type::Point)
            return same(a.toPoint(), b.toPoint());
        // Other types and mixed pairs use Variant's own comparison, without the tolerance.
        return a == b;
    }

    bool same(const drawserver::Entity& a, const drawserver::Entity& b) const
    {
        const auto point = [this](const drawserver::Point& x, const drawserver::Point& y) { return same(x, y); };
        const auto number = [this](double x, double y) { return same(x, y); };
        // Attributes are compared here as a list of handles; what the handles lead to is compared
        // by the drawing overload.
        return a.kind == b.kind && a.handle == b.handle && a.text == b.text && a.tag == b.tag && a.prompt == b.prompt
            && same(a.height, b.height) && same(a.scaleFactor, b.scaleFactor) && same(a.rotation, b.rotation)
            && a.alignment == b.alignment && same(a.alignmentPoint, b.alignmentPoint) && same(a.width, b.width)
            && same(a.insertion, b.insertion) && same(a.start, b.start) && same(a.end, b.end)
            && all(a.vertices, b.vertices, point) && all(a.bulges, b.bulges, number) && a.closed == b.closed
            && same(a.center, b.center) && same(a.radius, b.radius) && a.blockName == b.blockName
            && same(a.scale, b.scale) && a.attributes == b.attributes && a.owner == b.owner
            && a.definition == b.definition && a.layer == b.layer && a.color == b.color && a.attachment == b.attachment
            && a.style == b.style;
    }

    bool same(const drawserver::Drawing& a, const drawserver::Drawing& b) const
    {
        drawserver::Handles names = b.blockNames();
        // Drops the names that only b defines and whose blocks are empty: {A} against {A, B}
        // passes if B has no entities. If B has any, the name stays and the lists differ.
        if (definedReferences_)
            std::erase_if(
                names, [&](const std::u16string& name) { return !a.block(name) && b.block(name)->entities.empty(); });
        if (a.order() != b.order() || a.blockNames() != names || a.size() != b.size())
            return false;
        const auto entity = [&](const std::u16string& x, const std::u16string& y) {
            // The order of the tests matters: once the entities match, their attribute handles are
            // the same on both sides, and each can be looked up in its own drawing. A difference
            // in an attribute is reported under the handle of the entity that holds it.
            const bool equal = x == y && same(a.at(x), b.at(y))
                && all(a.at(x).attributes, b.at(y).attributes,
                       [&](const auto& p, const auto& q) { return same(a.at(p), b.at(q)); });
            if (!equal)
                std::fprintf(stderr, "entity %s differs\n", QString::fromStdU16String(x).toUtf8().constData());
            return equal;
        };
        if (!all(a.order(), b.order(), entity))
            return false;
        // Entities inside blocks go through the same lambda as those in the drawing's order.
        for (const std::u16string& name : a.blockNames()) {
            const drawserver::BlockDefinition& x = *a.block(name);
            const drawserver::BlockDefinition* y = b.block(name);
            if (!y || x.name != y->name || !same(x.base, y->base) || !all(x.entities, y->entities, entity))
                return false;
        }
        return all(a.layers, b.layers,
                   [](const drawserver::Layer& x, const drawserver::Layer& y) {
                       return x.name == y.name && x.color == y.color && x.flags == y.flags;
                   })
            && all(a.textStyles, b.textStyles,
                   [this](const drawserver::TextStyle& x, const drawserver::TextStyle& y) {
                       return x.name == y.name && x.font == y.font && x.bigFont == y.bigFont && same(x.height, y.height)
                           && same(x.widthFactor, y.widthFactor) && same(x.obliqueAngle, y.obliqueAngle)
                           && x.flags == y.flags;
                   })
            && all(a.shapes, b.shapes, [this](const drawserver::Shape& x, const drawserver::Shape& y) {
                   return x.kind == y.kind && same(x.center, y.center) && same(x.radius, y.radius)
                       && same(x.majorAxis, y.majorAxis) && same(x.ratio, y.ratio) && same(x.start, y.start)
                       && same(x.end, y.end) && same(x.box.min, y.box.min) && same(x.box.max, y.box.max)
                       && x.layer == y.layer && x.color == y.color;
               });
    }

    double tolerance_;
    bool definedReferences_ = false;
};

} // namespace fuzz
