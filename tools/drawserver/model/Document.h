#pragma once

#include "cad/Variant.h"
#include "model/Drawing.h"

#include <map>
#include <string>
#include <vector>

namespace drawserver {

// System variables by upper-case name.
using Variables = std::map<std::u16string, ordanex::cad::Variant>;

// What a drawing file holds.
struct DrawingFile {
    Drawing drawing;
    Variables variables;
};

// An open drawing with its variables, its selection set and its undo groups.
class Document {
public:
    Document(int id, std::u16string name, DrawingFile file);

    const int id; // tells the documents of one session apart
    const std::u16string name;
    Drawing drawing;
    Variables variables;
    Handles selection; // in the order selected

    // Marks do not nest: a start while a group is open closes that group and opens another.
    void startUndoMark();
    void endUndoMark();
    // Restores the drawing as it was when the last closed group began, and drops that group.
    void undo();
    int undoGroups() const { return int(closedGroups_.size()); }
    int openUndoGroups() const { return groupOpen_ ? 1 : 0; }

private:
    std::vector<Drawing> closedGroups_;
    Drawing groupStart_;
    bool groupOpen_ = false;
};

} // namespace drawserver
