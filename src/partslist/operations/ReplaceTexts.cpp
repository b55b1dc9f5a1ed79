/*
 * Overwrites texts already in the drawing, either one picked entity or a selection. For a
 * selection, handles and insertion points are gathered first, then sorted by x and only then
 * written. The undo mark opens after the checks have passed, so a rejected pick or a short
 * selection changes nothing.
 */
#include "partslist/operations/ReplaceTexts.h"

#include "partslist/operations/TTxgText.h"

namespace ordanex::partslist {

void replacePickedText(const cad::CadDocument& document, const std::u16string& text)
{
    const cad::EntityPick pick =
        document.Utility().GetSubEntity(u"属性、または TEXT を選択 \"" + text + u"\" < 終了 > : ");
    if (!pick.entity)
        return;
    const std::u16string name = pick.entity.EntityName();
    if (name != u"AcDbAttribute" && name != u"AcDbText")
        return;
    document.StartUndoMark();
    pick.entity.TextString(text);
    pick.entity.Update();
    document.EndUndoMark();
}

void replaceSelectedTexts(const cad::CadDocument& document, const std::vector<std::u16string>& texts,
                          const ShowMessage& showMessage)
{
    const cad::CadSelectionSet selection = document.ActiveSelectionSet();
    // The active set is reused, and entities left in it would be counted and overwritten too.
    selection.Clear();
    document.Utility().Prompt(u"変更する1行分以上の TEXT を選択");
    selection.SelectOnScreen(textFilter());

    const std::int32_t count = selection.Count();
    // With 5 texts, 4 selected entities end here, while 7 go on and the two rightmost stay
    // untouched.
    if (count < std::int32_t(texts.size())) {
        showMessage(TooFewTextsMessage);
        return;
    }
    std::vector<TTxgText> records(std::size_t(std::max(count, 0)));
    for (std::int32_t h = 0; h < count; ++h) {
        const cad::CadEntity item = selection.Item(h);
        records[h].sHandle = item.Handle();
        records[h].basePt = item.InsertionPoint();
    }
    sortByX(records);

    document.StartUndoMark();
    writeRowTexts(document, records, texts);
    document.EndUndoMark();
}

} // namespace ordanex::partslist
