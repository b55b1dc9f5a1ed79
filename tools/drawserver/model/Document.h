#pragma once

#include "cad/Variant.h"
#include "model/Drawing.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drawserver {

// System variables by upper-case name.
using Variables = std::map<std::u16string, ordanex::cad::Variant>;

// Sets a variable under its upper-case name. A name holding a line break is refused: a drawing
// file could not hold it.
void setVariable(Variables& variables, std::u16string_view name, ordanex::cad::Variant value);

// A variable's number, the fallback when it is missing or not a number.
double numberVariable(const Variables& variables, const std::u16string& name, double fallback);

// What a drawing file holds.
struct DrawingFile {
    Drawing drawing;
    Variables variables;
};

// An open drawing with its variables, its selection set and its undo history. Every change of
// the drawing is recorded: a closed undo group is one step, and so is each run of changes made
// outside any group; undo and redo take one step at a time.
class Document {
public:
    Document(int id, std::u16string name, DrawingFile file);

    const int id; // tells the documents of one session apart
    std::u16string name;
    // The file it was read from or last saved to; empty while it has none.
    std::u16string path;
    Drawing drawing;
    Variables variables;
    Handles selection; // in the order selected

    // Marks do not nest: a start while a group is open closes that group and opens another.
    void startUndoMark();
    void endUndoMark();
    // Ends the run of changes made outside any group, so that they are a step of their own;
    // nothing while a group is open.
    void endStep();
    // Take back the last step, or make the last one taken back again; both fail while a group is
    // open or when there is no such step. A new step leaves nothing to redo.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const { return !groupOpen_ && !redoable_.empty() && !drawing.hasChange(); }
    void dropRedo() { redoable_.clear(); }
    // Closed groups among the steps that can be undone.
    int undoGroups() const { return groups_; }
    int openUndoGroups() const { return groupOpen_ ? 1 : 0; }

    // Whether the drawing differs from the state last saved. The undo history knows the step
    // that state sits at, so undoing back to it, or redoing forward to it, is unmodified again.
    bool modified() const { return drawing.hasChange() || state() != savedState_; }
    void markSaved();
    // As after a change that no undo reaches back from: a drawing restored from a copy.
    void markUnsaved() { savedState_ = nextState_++; }
    // Names the drawing's content at the current step: equal states, equal drawings. Changes
    // not yet ended as a step are not in it.
    std::uint64_t state() const { return undoable_.empty() ? 0 : undoable_.back().state; }

private:
    struct Step {
        DrawingChange change;
        bool group = false;
        std::uint64_t state = 0;
    };
    void push(Step step);

    std::vector<Step> undoable_;
    std::vector<Step> redoable_;
    int groups_ = 0;
    bool groupOpen_ = false;
    std::uint64_t nextState_ = 1;
    std::uint64_t savedState_ = 0;
};

} // namespace drawserver
