#include "model/Document.h"

namespace drawserver {

Document::Document(int id, std::u16string name, DrawingFile file)
    : id(id), name(std::move(name)), drawing(std::move(file.drawing)), variables(std::move(file.variables))
{
    variables.try_emplace(u"DIMSCALE", 1.0);
}

void Document::startUndoMark()
{
    // Marks do not nest: a second start ends the open group first.
    if (groupOpen_)
        endUndoMark();
    groupStart_ = drawing;
    groupOpen_ = true;
}

void Document::endUndoMark()
{
    // An end without a start is ignored, as a CAD command line ignores it.
    if (!groupOpen_)
        return;
    groupOpen_ = false;
    closedGroups_.push_back(std::move(groupStart_));
    groupStart_ = Drawing();
}

void Document::undo()
{
    if (groupOpen_)
        fail("取り消しグループが開いたままです");
    if (closedGroups_.empty())
        fail("取り消すグループがありません");
    drawing.restore(closedGroups_.back());
    closedGroups_.pop_back();
}

} // namespace drawserver
