#pragma once

namespace ordanex {

// A line and a column, each a type of its own: a place is built from both by name, so that the
// two cannot change places unnoticed.
struct Line {
    constexpr explicit Line(int v) : value(v) {}
    int value;
};
struct Column {
    constexpr explicit Column(int v) : value(v) {}
    int value;
};

// A place in the editor's model: the line and the column (UTF-16 unit), both from 0.
struct LinePos {
    int y = 0;
    int x = 0;
    constexpr LinePos() = default;
    constexpr LinePos(Line line, Column column) : y(line.value), x(column.value) {}
    friend bool operator==(const LinePos&, const LinePos&) = default;
    friend bool operator<(const LinePos& a, const LinePos& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
    friend bool operator>(const LinePos& a, const LinePos& b) { return b < a; }
    friend bool operator<=(const LinePos& a, const LinePos& b) { return !(b < a); }
    friend bool operator>=(const LinePos& a, const LinePos& b) { return !(a < b); }
};

// A place as the editor's interface speaks it: x is the character (UTF-16 unit) and y the line,
// both from 1.
struct TextCoord {
    int x = 1;
    int y = 1;
    constexpr TextCoord() = default;
    constexpr TextCoord(Column column, Line line) : x(column.value), y(line.value) {}

    friend bool operator==(const TextCoord&, const TextCoord&) = default;
    friend bool operator<(const TextCoord& a, const TextCoord& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
    friend bool operator>(const TextCoord& a, const TextCoord& b) { return b < a; }
    friend bool operator<=(const TextCoord& a, const TextCoord& b) { return !(b < a); }
    friend bool operator>=(const TextCoord& a, const TextCoord& b) { return !(a < b); }
};

// The only crossings between the two counts.
constexpr TextCoord toTextCoord(LinePos p)
{
    return TextCoord{Column{p.x + 1}, Line{p.y + 1}};
}

constexpr LinePos toLinePos(TextCoord c)
{
    return LinePos{Line{c.y - 1}, Column{c.x - 1}};
}

} // namespace ordanex
