#include "core/frame/panel.h"

#include "core/frame/frame.h"

namespace {

const char *findJapaneseLabel(const PanelLabel *labels, unsigned long id)
{
    for (; labels && labels->id; ++labels)
        if (labels->id == id) return labels->label;
    return nullptr;
}

void useJapaneseLabels(ToolPanel &panel)
{
    for (VhXPanelControl *row = panel.ctl; row->id; ++row)
        if (const char *label = findJapaneseLabel(panel.labels_japanese, row->id)) row->label = label;
    for (VhXPanelDataDesc *row = panel.def; row->id; ++row)
        if (const char *label = findJapaneseLabel(panel.labels_japanese, row->id)) row->label = label;
}

} // namespace

VhXPanelID buildToolPanel(ToolPanel &panel)
{
    // Once built in Japanese a panel stays Japanese for the rest of the run:
    // its labels were replaced in place, so its hints (choice texts, control
    // labels) keep to the same language.
    if (isJapaneseHost()) {
        useJapaneseLabels(panel);
        panel.japanese = true;
    }
    panel.hint = panel.japanese ? panel.hint_japanese : panel.hint_english;
    xpanelID = xpanf->create(VH_XPANEL_TYPE_VIEW, panel.ctl);
    panel.created = xpanelID;
    if (!xpanelID) return nullptr;
    xpanf->hint(xpanelID, 0, panel.hint);
    xpanf->describe(xpanelID, panel.def, panel.get, panel.set);
    if (panel.attachControlData) panel.attachControlData(xpanelID);
    return xpanelID;
}
