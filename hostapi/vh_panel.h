/* XPanel functions ("LWXPanel" service): control and data tables, hint
 * lists and value callbacks. */
#ifndef VH_PANEL_H
#define VH_PANEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VH_XPANEL_SERVICE "LWXPanel"
#define VH_XPANEL_TYPE_VIEW 1

typedef void *VhXPanelID;

/* Control table row; a row with id 0 ends the table. */
typedef struct VhXPanelControl {
    unsigned long id;
    const char *label;
    const char *kind; /* "sInfo", "distance", "iChoice", "iSliderText", "iBoolean", ... */
} VhXPanelControl;

/* Data-description row; a row with id 0 ends the table. */
typedef struct VhXPanelDataDesc {
    unsigned long id;
    const char *label;
    const char *type; /* "string", "distance", "integer", ... */
} VhXPanelDataDesc;

/* get answers the address of the value (char array, int or double), or null. */
typedef void *VhXPanelGetFunc(void *inst, unsigned long id);
/* set is given the address of the new value; answers 1 when stored, 0 for an unknown id. */
typedef int VhXPanelSetFunc(void *inst, unsigned long id, void *value);

/* Popup callbacks named by the popup hint. */
typedef int VhXPanelPopCountFunc(void *data);
typedef const char *VhXPanelPopNameFunc(void *data, int index);
/* Drawing area of a thumbnail, valid during its draw callback only. */
typedef void *VhXPanelDrAreaID;
/* Draw callback named by the draw hint (thumbnails): draws into the area the
 * host gives, w by h pixels, (0, 0) at the top left. */
typedef void VhXPanelDrawFunc(VhXPanelID panel, unsigned long id, VhXPanelDrAreaID area, int w, int h);
/* Popup command named by the popup-command hint (a "vPopCmd" control): the
 * index of the item the user chose in the control's string list. */
typedef void VhXPanelPopCmdFunc(VhXPanelID panel, unsigned long id, int index);

/* Pixel drawing of a thumbnail's draw callback. Pixels outside the area
 * are the caller's fault; the host ignores them. */
typedef struct VhXPanelDrawFuncs {
    void (*drawRGBPixel)(VhXPanelDrAreaID area, int r, int g, int b, int x, int y);
} VhXPanelDrawFuncs;

/* A hint list is a flat array of words: a token followed by its arguments,
 * repeated, ended by a 0 token. Arguments are integers, or pointers cast to
 * the word type. Tokens with bit 0x80 in their low byte take a list of
 * arguments ended by a 0 word; the others take a fixed count
 * (vhXPanelHintArity). */
typedef uintptr_t VhXPanelHint;

#define VH_XPH_LABEL 0x3d000b03u     /* id, text: panel title for id 0, else a label */
#define VH_XPH_STRLIST 0x3d014503u   /* id, null-ended string list: choice texts */
#define VH_XPH_MIN 0x3d014002u       /* id, value */
#define VH_XPH_MAX 0x3d014102u       /* id, value */
#define VH_XPH_DIVADD 0x3d021481u    /* ids..., 0: a divider after each id */
#define VH_XPH_HINT_6802 0x3d006802u /* id, value */
/* id, enable map, ids..., 0: the map is an int array indexed by the value of
 * control id (one entry per value it can take: its choices, or 0 and 1);
 * a non-zero entry enables the listed controls, 0 disables them. */
#define VH_XPH_ENABLEMAP 0x3d01f984u
#define VH_XPH_POPCMD 0x3d016002u     /* id, popup command */
#define VH_XPH_POPFUNCS 0x3d016203u   /* id, count function, name function */
#define VH_XPH_DRAWFUNC 0x3d016502u   /* id, draw function */
#define VH_XPH_LINK 0x3d006781u       /* id, ids..., 0: a change of id redraws the listed controls */
#define VH_XPH_HINT_CB02 0x3d00cb02u  /* id, value */
#define VH_XPH_HINT_17403 0x3d017403u /* id, value, value */
#define VH_XPH_HINT_21280 0x3d021280u /* ids..., 0 */

/* Fixed argument count of a hint token, or -1 for tokens that take a
 * 0-ended argument list. */
static inline int vhXPanelHintArity(uintptr_t token)
{
    if (token & 0x80u) return -1;
    switch (token) {
    case VH_XPH_POPFUNCS:
    case VH_XPH_HINT_17403: return 3;
    default: return 2;
    }
}

typedef struct VhXPanelFuncs {
    VhXPanelID (*create)(int type, VhXPanelControl *controls);
    int (*describe)(VhXPanelID panel, VhXPanelDataDesc *data, VhXPanelGetFunc *get, VhXPanelSetFunc *set);
    int (*hint)(VhXPanelID panel, unsigned long id, VhXPanelHint *hints);
    int (*setControlData)(VhXPanelID panel, unsigned long controlId, void *data);
    void (*viewRefresh)(VhXPanelID panel);
    VhXPanelDrawFuncs *drawf; /* pixel drawing for thumbnail draw callbacks */
} VhXPanelFuncs;

#ifdef __cplusplus
}
#endif

#endif
