#pragma once

#include "cad/Variant.h"
#include "model/Strings.h"
#include "model/TextPlacement.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drawserver {

using ordanex::cad::Point;

enum class EntityKind { Text, Attribute, Line, Polyline, MText, Circle, BlockReference, AttributeDefinition };

// The DXF type name (TEXT, ATTRIB, ...) and the object name (AcDbText, ...) of a kind.
std::u16string_view dxfType(EntityKind kind);
std::u16string_view entityName(EntityKind kind);
// The type name in any letter case.
std::optional<EntityKind> kindFromDxfType(std::u16string_view type);
// Single-line texts, attributes and attribute definitions: the kinds with alignment, width factor
// and alignment point.
bool isSingleLineText(EntityKind kind);

// Comma-separated wildcard patterns (* and ?, no regard to case) matched against the DXF type.
bool matchesTypeFilter(std::u16string_view patterns, EntityKind kind);

struct Box {
    Point min;
    Point max;
};

// How an entity is drawn beyond its colour index: a true colour, a linetype and a lineweight.
struct Appearance {
    std::int32_t trueColor = -1; // 0xRRGGBB, negative for none (the colour index counts)
    std::u16string linetype;     // by name; empty or BYLAYER by layer, BYBLOCK by block
    double linetypeScale = 1;
    int lineweight = -1; // hundredths of a millimetre; -1 by layer, -2 by block, -3 the default

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

// A transformation of points: p' = m × (x, y, z, 1), rows first.
struct Matrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Point apply(const Point& p) const;
    Matrix operator*(const Matrix& inner) const;
};

// A named group of entities in its own coordinates, placed by block references.
struct BlockDefinition {
    std::u16string name; // as defined; found without regard to letter case
    Point base;          // the point that lands on a reference's insertion point
    Handles entities;    // in order
};

// One entity; which fields count depends on the kind.
struct Entity {
    EntityKind kind = EntityKind::Text;
    std::u16string handle;

    // Texts, attributes and multi-line texts.
    std::u16string text;
    std::u16string tag;    // attribute and attribute definition
    std::u16string prompt; // attribute definition
    double height = 1;
    double scaleFactor = 1; // width factor of single-line texts
    double rotation = 0;    // radians, counter-clockwise
    int alignment = 0;
    Point alignmentPoint; // of single-line texts; the insertion point while left-aligned
    double width = 0;     // multi-line text: reference width, 0 for its longest line

    Point insertion;             // texts, multi-line texts, block references
    Point start, end;            // line
    std::vector<Point> vertices; // polyline
    std::vector<double> bulges;  // polyline: per vertex, the arc to the next one (empty: all straight)
    bool closed = false;
    Point center; // circle
    double radius = 0;
    std::u16string blockName;  // block reference: the name of its definition
    Point scale{1, 1, 1};      // block reference: x, y, z scale factors (rotation above)
    Handles attributes;        // block reference: its attributes' handles, in order
    std::u16string owner;      // attribute: its block reference's handle
    std::u16string definition; // the block definition that holds it; empty in model space

    std::u16string layer = u"0";
    int color = 256;                    // 256 by layer, 0 by block, 1..255 an index
    int attachment = 1;                 // multi-line text: where its insertion point sits, 1 top left
    std::u16string style = u"Standard"; // texts: the text style, by name
    double lineSpacing = 1;             // multi-line text: a factor of the usual spacing
    int generation = 0;                 // single-line texts: 2 backward, 4 upside down
    double oblique = 0;                 // single-line texts: slant of the letters, radians
    // Block reference: an array of columns × rows copies, the spacing between them.
    int columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
    std::vector<double> widths; // polyline: start and end width of each vertex's segment, in pairs
    Appearance look;

    friend bool operator==(const Entity&, const Entity&) = default;
};

// A text style of the drawing file, kept so that saving writes it back.
struct TextStyle {
    std::u16string name;
    std::u16string font;    // the font file
    std::u16string bigFont; // the font file of Asian characters
    double height = 0;      // a fixed height, 0 for none
    double widthFactor = 1;
    double obliqueAngle = 0; // degrees
    int flags = 0;
};

// A layer of the drawing file, kept so that saving writes it back.
struct Layer {
    std::u16string name;
    int color = 7; // negative while the layer is off
    int flags = 0; // frozen, locked
    std::u16string linetype = u"Continuous";
    int lineweight = -3;
    std::int32_t trueColor = -1;
};

// A linetype of the drawing file: dash lengths in turn, negative for gaps, 0 for dots.
struct Linetype {
    std::u16string name;
    std::vector<double> pattern;
};

// An entity of the file that the model does not edit, kept for drawing it and for the extents:
// arcs and ellipses as they are; lines, fills and hatches as paths; a point; the picture of a
// dimension as its block; a label; every other kind as the box around its points.
struct Shape {
    enum class Kind { Arc, Ellipse, Box, Path, Point, Block, Label };
    // A family of parallel hatch lines: through `origin` at `angle` (radians), each next one
    // moved by `offset`, dashed like a linetype (empty: solid).
    struct PatternLine {
        double angle = 0;
        Point origin, offset;
        std::vector<double> dashes;
        friend bool operator==(const PatternLine&, const PatternLine&) = default;
    };
    Kind kind = Kind::Box;
    Point center;              // arc, ellipse, point, label (its middle)
    double radius = 0;         // arc
    Point majorAxis;           // ellipse: from the centre to the end of the major axis
    double ratio = 1;          // ellipse: minor to major axis
    double start = 0, end = 0; // radians, counter-clockwise; an ellipse's as parameters
    Box box;                   // every kind
    // Path: lines through the points; filled, the closed loops are an area whose inner loops
    // are holes, hatched with `pattern` or solid without one.
    std::vector<std::vector<Point>> paths;
    bool filled = false;
    std::vector<PatternLine> pattern;
    std::u16string blockName; // block: drawn as it is defined, in the drawing's coordinates
    std::u16string text;      // label
    double height = 0;        // label
    std::u16string layer = u"0";
    int color = 256;
    Appearance look;
};

// What a file reader keeps of the file, so that saving writes back what the model does not hold.
struct DrawingSource {
    virtual ~DrawingSource() = default;
};

// What a pick through block references reaches.
struct NestedPick {
    std::u16string entity; // the handle picked
    Handles references;    // the block references it was reached through, outermost first
    Matrix matrix;         // from the entity's coordinates to the drawing's
};

// What changed in a drawing while it recorded: each entity touched, as it was and as it is, and
// the edits of the entity lists in the order they were made. Undo and redo replay it, so its
// size follows what changed, not the drawing.
struct DrawingChange {
    struct States {
        std::optional<Entity> before; // none: it did not exist
        std::optional<Entity> after;
    };
    // A handle put into a list at `index` or taken out of it there. `list` is empty for the
    // drawing order, else the upper-case name of a block definition.
    struct ListEdit {
        std::u16string list;
        std::u16string handle;
        std::size_t index = 0;
        bool inserted = false;
    };
    std::unordered_map<std::u16string, States> entities;
    std::vector<ListEdit> edits;
    std::vector<BlockDefinition> blocksAdded;

    bool empty() const { return entities.empty() && edits.empty() && blocksAdded.empty(); }
};

// Points along a polyline, each bulged segment as short chords of its arc; a closed polyline ends
// where it began.
std::vector<Point> polylinePoints(const Entity& polyline);
// Points along an arc or ellipse, the corners of a box in turn.
std::vector<Point> shapePoints(const Shape& shape);

// Handles are upper-case hex; input in any case is accepted. None for a malformed handle.
std::optional<std::u16string> normalHandle(std::u16string_view handle);

// The entities of a drawing. Copies share the entities until one of them changes (every
// non-const access counts as a change), which keeps undo marks cheap; a change copies the table
// of handles and only the entities changed.
// Changes that make no sense for an entity throw ordanex::cad::AutomationError.
class Drawing {
public:
    Drawing();

    const Entity* find(std::u16string_view handle) const;
    Entity* find(std::u16string_view handle);
    // Fails with a message naming the handle when there is no such entity.
    const Entity& at(std::u16string_view handle) const;
    Entity& at(std::u16string_view handle);

    // Top-level entities in drawing order (attributes are reached through their blocks).
    const Handles& order() const { return d_->order; }
    std::size_t size() const { return d_->entities.size(); }

    // Adds an entity, giving it a new handle when it has none; an attribute joins its owner, an
    // entity with a `definition` joins that block definition.
    std::u16string add(Entity entity);
    // Makes room for as many entities in all, e.g. before reading a file.
    void reserve(std::size_t entities);

    // Block definitions in the order defined.
    const Handles& blockNames() const { return d_->blockOrder; }
    const BlockDefinition* block(std::u16string_view name) const;
    // Fails for an empty name or one already defined.
    void addBlock(const std::u16string& name, const Point& base = {});
    // From the coordinates of the reference's definition to those the reference stands in.
    Matrix blockTransform(const Entity& reference) const;
    // A copy with new handles (a block reference's attributes are copied with it).
    std::u16string copy(std::u16string_view handle);
    void move(std::u16string_view handle, const Point& from, const Point& to);
    void erase(std::u16string_view handle);
    // Erases several at once, in one pass over the drawing order.
    void erase(const Handles& handles);

    // A pick names an entity by its handle, or one inside block references by the path of
    // handles "reference/…/entity", each next one an attribute of the reference before it or an
    // entity of its definition. Fails when the path names nothing.
    NestedPick resolvePick(std::u16string_view path) const;
    // The entity the operator picks when pointing at `path`: the top-level entity (an attribute
    // stands for its block) unless sub-entities are wanted.
    const Entity& pickTarget(std::u16string_view path, bool subEntity) const;

    Box boundingBox(const Entity& entity) const;
    // The box around every model-space entity and shape; none while the drawing is empty.
    std::optional<Box> extents() const;
    // A point on the entity: the centre of its bounding box.
    Point pickPoint(const Entity& entity) const;

    // From now on every change is recorded until takeChange() hands it over; handles stay
    // unique across undo and redo, as the handle seed is never taken back.
    void startRecording() { recording_ = true; }
    // Whether anything changed since the last takeChange().
    bool hasChange() const;
    DrawingChange takeChange();
    // Takes a change back, or makes it again, on the drawing as the change left it or found it.
    void revert(const DrawingChange& change);
    void reapply(const DrawingChange& change);

    // The next handle given out; a file's handle seed raises it, so that new entities never
    // take a handle the file used elsewhere.
    std::uint64_t handleSeed() const { return d_->nextHandle; }
    void raiseHandleSeed(std::uint64_t seed) { data().nextHandle = std::max(data().nextHandle, seed); }

    // The layer and text style tables of the file, in file order.
    std::vector<Layer> layers;
    std::vector<TextStyle> textStyles;
    // The model-space entities of the file the model does not edit.
    std::vector<Shape> shapes;
    // Those of block definitions, by upper-case block name; shared by the copies of a drawing.
    std::shared_ptr<const std::unordered_map<std::u16string, std::vector<Shape>>> blockShapes;
    std::vector<Linetype> linetypes;
    // The file the drawing was read from, for the writer of its format; none for a new drawing.
    std::shared_ptr<const DrawingSource> source;

private:
    struct Data {
        // Shared with the copies of the drawing until one of them changes the entity.
        std::unordered_map<std::u16string, std::shared_ptr<Entity>> entities;
        Handles order;
        std::unordered_map<std::u16string, BlockDefinition> blocks; // by upper-case name
        Handles blockOrder;
        std::uint64_t nextHandle = 0x20;
    };
    // The data for a change: a private copy once shared.
    Data& data();

    std::u16string newHandle();
    void translate(Entity& entity, const Point& delta);
    BlockDefinition* blockFor(std::u16string_view name);
    // Whether a reference to `from` would draw `to` inside it, at any depth.
    bool blockReaches(std::u16string_view from, std::u16string_view to) const;

    // Notes an entity as it is before a change; `handle` is normal.
    void touch(const std::u16string& handle);
    // The drawing order, or a block definition's entities, by the name a ListEdit gives.
    Handles& list(Data& d, const std::u16string& name);
    void append(Handles& list, const std::u16string& name, const std::u16string& handle);
    // Takes the handles in `erased` out of the list in one pass.
    template <typename Set>
    void removeFrom(Handles& list, const std::u16string& name, const Set& erased);

    std::shared_ptr<Data> d_;
    bool recording_ = false;
    DrawingChange pending_;
};

namespace text {
// The lines of a multi-line text: \P and line breaks (\r\n, \n) end them.
std::vector<std::u16string_view> mtextLines(std::u16string_view text);

// The rectangle of a text, attribute or multi-line text as drawn and picked: from the left end of
// the baseline (a multi-line text: its top left corner), `length` along the unit vector (ux, uy)
// and from `bottom` to `top` across it.
struct Rectangle {
    Point origin;
    double ux = 1, uy = 0;
    double length = 0;
    double bottom = 0, top = 0;
};
Rectangle rectangle(const Entity& e);
} // namespace text

} // namespace drawserver
