/*
 * Orders recorded texts by x and writes a row's strings to them; writeRowTexts pairs texts[i] with
 * records[i], so sorting has to come first.
 */
#include "partslist/operations/TTxgText.h"

#include "text/CharRules.h"

#include <utility>

namespace ordanex::partslist {

void sortByX(std::vector<TTxgText>& records)
{
    const std::size_t n = records.size();
    // Written as i + 1 < n because n - 1 would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (records[i].basePt.x > records[j].basePt.x)
                std::swap(records[i], records[j]);
}

void writeRowTexts(const cad::CadDocument& document, const std::vector<TTxgText>& records,
                   const std::vector<std::u16string>& texts)
{
    for (std::size_t i = 0; i < texts.size() && i < records.size(); ++i) {
        const cad::CadEntity entity = document.HandleToObject(records[i].sHandle);
        // A blank text still uses up its record, so the texts after it keep their places.
        const std::u16string_view text = ordanex::text::trimmed(texts[i]);
        if (!text.empty())
            entity.TextString(std::u16string(text));
        else
            entity.Erase();
    }
}

} // namespace ordanex::partslist
