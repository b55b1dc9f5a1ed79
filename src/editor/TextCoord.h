#pragma once

namespace ordanex {

// A place in a text: x is the character (UTF-16 unit) and y the line, both counted from 1.
struct TextCoord {
    int x = 1;
    int y = 1;

    friend bool operator==(const TextCoord& a, const TextCoord& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const TextCoord& a, const TextCoord& b) { return !(a == b); }
    friend bool operator<(const TextCoord& a, const TextCoord& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
    friend bool operator>(const TextCoord& a, const TextCoord& b) { return b < a; }
    friend bool operator<=(const TextCoord& a, const TextCoord& b) { return !(b < a); }
    friend bool operator>=(const TextCoord& a, const TextCoord& b) { return !(a < b); }
};

} // namespace ordanex
