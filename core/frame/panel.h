// Tool panels: a control table, a data-description table, English and
// Japanese hint lists and the Japanese label of each row, built into the
// host's XPanel by buildToolPanel.
#ifndef VARNOCK_CORE_PANEL_H
#define VARNOCK_CORE_PANEL_H

#include "vh_panel.h"

// Value id of the read-only version text, first row of every panel.
constexpr unsigned long PANEL_VERSION_ID = 0x8001;

// Japanese label of the row with the given id; a list ends with id 0.
struct PanelLabel {
    unsigned long id;
    const char *label;
};

// One tool's panel. The tables are the tool's own (their labels are replaced
// in place when the host is Japanese, and stay so for the rest of the run).
//
// Every tool writes its tables the same way: rows with named fields and an
// empty row at the end; its hint lists as two arrays, panelHintEnglish and
// panelHintJapanese, one token and its arguments per line, ending with 0
// (a tool whose hints have no Japanese form writes one panelHint and gives
// it as both). Hint words that several tools share come from core as one
// macro (VRK_FALLOFF_HINTS), written into both lists.
struct ToolPanel {
    VhXPanelControl *ctl;  // ends with an id-0 row
    VhXPanelDataDesc *def; // ends with an id-0 row
    VhXPanelHint *hint_english;
    VhXPanelHint *hint_japanese;       // the same list as hint_english when the hints have no Japanese form
    const PanelLabel *labels_japanese; // by id, for both tables
    VhXPanelGetFunc *get;
    VhXPanelSetFunc *set;
    void (*attachControlData)(VhXPanelID panel) = nullptr; // data of popup controls, if any

    // Kept by buildToolPanel.
    VhXPanelHint *hint = nullptr; // the list in use: hint_english or hint_japanese
    VhXPanelID created = nullptr; // this tool's panel from its last Panel callback, or null
    bool japanese = false;        // built in Japanese once: labels and hints stay Japanese
};

// The Panel callback's steps: Japanese labels and hints when the host
// language is 1041, create (type 1; stores the panel or null in xpanelID),
// hint list (id 0), describe, popup data. Answers the panel or null.
VhXPanelID buildToolPanel(ToolPanel &panel);

// A pointer argument of a hint list.
#define VRK_HINT_PTR(p) (reinterpret_cast<VhXPanelHint>(p))

#endif
