#pragma once

#include "DxfText.h"
#include "model/Document.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one DXF writer: the groups of every record the server writes, whether a new drawing as a
// whole or the entities added to a file saved back (DxfRewriter.h).
namespace drawserver::dxf {

// The shortest form that reads back as the same number, always with a point or exponent.
std::string real(double value);
// A handle as the file has it: upper-case hex.
std::string handleText(std::uint64_t value);

// The versions a new drawing may be written in: the release's name and its $ACADVER.
struct Version {
    const char* name;
    const char* acadver;
};
const std::vector<Version>& newDrawingVersions();

// Throws ordanex::cad::AutomationError: the drawing cannot be saved without losing `what`.
[[noreturn]] void lost(const QString& what);

// Group code and value lines, each ending in the file's line break.
class GroupWriter {
public:
    explicit GroupWriter(std::string eol = "\n") : eol_(std::move(eol)) {}

    void put(int code, std::string_view value);
    void put(std::initializer_list<std::pair<int, const char*>> groups)
    {
        for (const auto& [code, value] : groups)
            put(code, value);
    }
    void integer(int code, int value) { put(code, std::to_string(value)); }
    void real(int code, double value) { put(code, dxf::real(value)); }
    void point(int code, const Point& p);
    // Bytes of the file as they are.
    void append(std::string_view bytes) { out_.append(bytes); }
    const std::string& eol() const { return eol_; }
    void reserve(std::size_t size) { out_.reserve(size); }
    std::string take() { return std::move(out_); }

private:
    std::string eol_;
    std::string out_;
};

// Where the records of entities get their handles: an entity has the model's; a sequence end or a
// vertex record takes one of the file's own.
class HandleSource {
public:
    virtual ~HandleSource() = default;
    virtual std::string entity(const Entity& e) = 0;
    virtual std::string next() = 0;
};

// The entities of the model as records of a file of one version: subclass markers and owners from
// R13 (AC1012) on, lineweight from R2000; before R13 a polyline is POLYLINE with VERTEX records and
// a multi-line text cannot be held.
class EntityWriter {
public:
    EntityWriter(GroupWriter& out, TextEncoder& text, std::string_view acadver, bool handles, const Drawing& drawing,
                 HandleSource& handleSource);

    // Writes the entity (a block reference with its attributes); `owner` is the handle of the
    // block record that holds it, or empty to leave owners out.
    void entity(const Entity& e, const std::string& owner);
    // A multi-line text's string: pieces of 250 bytes in group 3, never splitting a character,
    // and the rest in group 1.
    void mtextText(const std::string& encoded);

    bool subclasses() const { return subclasses_; }

private:
    void start(const char* type, const Entity& e, const std::string& owner, const char* subclass);
    void subclass(const char* name);
    void textGroups(const Entity& e, bool generation);
    void polyline(const Entity& e, const std::string& handle, const std::string& owner);
    void sequenceEnd(const Entity& e, const std::string& owner);
    bool endsInLeadByte(const std::string& s, std::size_t at, std::size_t n) const;

    GroupWriter& w_;
    TextEncoder& text_;
    const bool subclasses_;  // R13 and later
    const bool lineweights_; // R2000 and later
    const bool handles_;
    const Drawing& drawing_;
    HandleSource& handleSource_;
};

} // namespace drawserver::dxf

namespace drawserver {

// A drawing that was not read from DXF, written in the version of `acadver` (one of
// dxf::newDrawingVersions(); see DrawingDxf.h). Fails for what that version cannot hold.
QByteArray writeNewDrawingDxf(const Drawing& drawing, const Variables& variables, std::string_view acadver = "AC1015");

} // namespace drawserver
