#include "model/Document.h"

#include "model/Strings.h"

namespace drawserver {

Document::Document(int id, std::u16string name, DrawingFile file)
    : id(id), name(std::move(name)), drawing(std::move(file.drawing)), variables(std::move(file.variables))
{
    variables.try_emplace(u"DIMSCALE", 1.0);
    drawing.startRecording();
}

void Document::startUndoMark()
{
    // Marks do not nest: a second start ends the open group first.
    if (groupOpen_)
        endUndoMark();
    else
        endStep();
    groupOpen_ = true;
}

void Document::endUndoMark()
{
    // An end without a start is ignored, as a CAD command line ignores it.
    if (!groupOpen_)
        return;
    groupOpen_ = false;
    // A group counts even when nothing changed in it.
    push({drawing.takeChange(), true});
}

void Document::endStep()
{
    if (groupOpen_)
        return;
    // Taken also when nothing changed: entities only looked at are forgotten, so that an undo
    // restoring them is not taken for a change.
    DrawingChange change = drawing.takeChange();
    if (!change.empty())
        push({std::move(change), false});
}

void Document::push(Step step)
{
    // A step that changed nothing (an empty group) leaves the drawing in the state it was.
    step.state = step.change.empty() ? state() : nextState_++;
    groups_ += step.group ? 1 : 0;
    undoable_.push_back(std::move(step));
    redoable_.clear();
}

void Document::markSaved()
{
    endStep();
    // Saved halfway through a group that changed something: no step of the history holds that
    // state.
    if (drawing.hasChange())
        markUnsaved();
    else
        savedState_ = state();
}

bool Document::canUndo() const
{
    return !groupOpen_ && (!undoable_.empty() || drawing.hasChange());
}

void Document::undo()
{
    if (groupOpen_)
        fail("取り消しグループが開いたままです");
    endStep();
    if (undoable_.empty())
        fail("取り消す操作がありません");
    Step step = std::move(undoable_.back());
    undoable_.pop_back();
    drawing.revert(step.change);
    groups_ -= step.group ? 1 : 0;
    redoable_.push_back(std::move(step));
}

void Document::redo()
{
    if (groupOpen_)
        fail("取り消しグループが開いたままです");
    endStep();
    if (redoable_.empty())
        fail("やり直す操作がありません");
    Step step = std::move(redoable_.back());
    redoable_.pop_back();
    drawing.reapply(step.change);
    groups_ += step.group ? 1 : 0;
    undoable_.push_back(std::move(step));
}

void setVariable(Variables& variables, std::u16string_view name, ordanex::cad::Variant value)
{
    if (name.find_first_of(u"\r\n") != std::u16string_view::npos)
        fail("システム変数の名前に改行は使えません");
    variables[upper(name)] = std::move(value);
}

double numberVariable(const Variables& variables, const std::u16string& name, double fallback)
{
    const auto it = variables.find(name);
    if (it == variables.end())
        return fallback;
    switch (it->second.type()) {
    case ordanex::cad::Variant::Type::Int16:
    case ordanex::cad::Variant::Type::Int32:
    case ordanex::cad::Variant::Type::Double:
        return it->second.toDouble();
    default:
        return fallback;
    }
}

} // namespace drawserver
