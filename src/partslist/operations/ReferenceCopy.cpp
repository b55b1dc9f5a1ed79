/*
 * Copies reference texts by a displacement the operator picks and gives the copies new strings.
 * One function handles a single picked text, the other a whole selection, recording each copy's
 * handle and position so that sortByX and writeRowTexts can hand out the row's texts from left to
 * right. All input is asked for before the undo mark opens, so the drawing changes only between
 * the two marks.
 */
#include "partslist/operations/ReferenceCopy.h"

#include "partslist/operations/TTxgText.h"

namespace ordanex::partslist {

namespace {

constexpr std::u16string_view BasePointPrompt = u"コピー基点を指示: ";
constexpr std::u16string_view DestinationPrompt = u"コピー先を指示: ";

} // namespace

void copyPickedReference(const cad::CadDocument& document, const std::u16string& text)
{
    const cad::CadUtility utility = document.Utility();
    const cad::EntityPick pick = utility.GetEntity(u"コピー元の TEXT を選択 \"" + text + u"\" < 終了 > : ");
    if (!pick.entity || pick.entity.EntityName() != u"AcDbText")
        return;
    const cad::Point base = utility.GetPoint(std::u16string(BasePointPrompt));
    const cad::Point destination = utility.GetPoint(base, std::u16string(DestinationPrompt));

    document.StartUndoMark();
    const cad::CadEntity copy = pick.entity.Copy();
    copy.Move(base, destination);
    copy.TextString(text);
    document.EndUndoMark();
}

void copySelectedReferences(const cad::CadDocument& document, const std::vector<std::u16string>& texts,
                            const ShowMessage& showMessage)
{
    const cad::CadUtility utility = document.Utility();
    const cad::CadSelectionSet selection = document.ActiveSelectionSet();
    selection.Clear();
    utility.Prompt(u"コピー元の1行分以上の参照文字を選択");
    selection.SelectOnScreen(textFilter());

    const std::int32_t count = selection.Count();
    if (count < std::int32_t(texts.size())) {
        showMessage(TooFewTextsMessage);
        return;
    }
    const cad::Point base = utility.GetPoint(std::u16string(BasePointPrompt));
    const cad::Point destination = utility.GetPoint(base, std::u16string(DestinationPrompt));

    document.StartUndoMark();
    // A negative count would become a huge size in the conversion, hence the clamp to 0.
    std::vector<TTxgText> records(std::size_t(std::max(count, 0)));
    for (std::int32_t h = 0; h < count; ++h) {
        const cad::CadEntity copy = selection.Item(h).Copy();
        records[h].sHandle = copy.Handle();
        // Read before the move, so this is the reference's position; all copies shift by the same
        // displacement, which leaves their order by x unchanged.
        records[h].basePt = copy.InsertionPoint();
        copy.Move(base, destination);
    }
    sortByX(records);
    writeRowTexts(document, records, texts);
    document.EndUndoMark();
}

} // namespace ordanex::partslist
