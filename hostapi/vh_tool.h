/* "MeshEditTool" class: tool events, the tool-function table, the host's
 * tool record and the wire-draw access handed to draw callbacks. */
#ifndef VH_TOOL_H
#define VH_TOOL_H

#include "vh_meshedit.h"
#include "vh_panel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VH_TOOL_CLASS "MeshEditTool"

/* Event flags. */
#define VH_EVF_CONSTRAIN 0x01
#define VH_EVF_ALTERNATE 0x08
#define VH_EVF_MODIFIER 0x80

/* Pending action codes answered by test (low 16 bits). */
#define VH_TACT_NOTHING 0
#define VH_TACT_UPDATE 1
#define VH_TACT_ACCEPT 2
#define VH_TACT_REJECT 3
#define VH_TACT_CLONE 4

/* Dirty answers. */
#define VH_DIRTY_NONE 0
#define VH_DIRTY_REDRAW 3

/* Event codes. */
#define VH_EVCODE_DROP 0
#define VH_EVCODE_RESET 1

/* View index of a perspective view. */
#define VH_VIEW_PERSPECTIVE (-1)

typedef struct VhToolEvent {
    double position[3];  /* cursor point in the view plane (model units) */
    double delta[3];     /* drag delta since the press (model units) */
    double viewDir[3];   /* unit view direction, into the screen */
    double axisH[3];     /* horizontal view axis; its length is one pixel */
    double axisV[3];     /* vertical view axis (points down the screen), pixel long */
    double axisThird[3]; /* third axis (points out of the screen) */
    int dx, dy;          /* pixel deltas since the press (dy grows downwards) */
    int viewIndex;       /* 0.. for orthographic views, -1 perspective */
    int flags;           /* VH_EVF_* */
} VhToolEvent;

/* Wire drawing, valid during the draw callback only. Positions are floats. */
typedef struct VhWireDraw {
    void *data;
    void (*moveTo)(void *data, const float pos[3], int lineType);
    void (*lineTo)(void *data, const float pos[3], int lineType);
    void (*circle)(void *data, double radius, int coordMode); /* around the last move-to point */
    void (*text)(void *data, const char *text, int align);    /* at the last move-to point */
    int viewIndex;                                            /* view being drawn */
} VhWireDraw;

typedef struct VhToolFuncs {
    void (*done)(void *inst);
    void (*draw)(void *inst, VhWireDraw *draw);
    const char *(*help)(void *inst, VhToolEvent *event);
    int (*dirty)(void *inst);
    int (*count)(void *inst, VhToolEvent *event);
    int (*handle)(void *inst, VhToolEvent *event, int index, double pos[3]);
    int (*start)(void *inst, VhToolEvent *event);
    int (*adjust)(void *inst, VhToolEvent *event, int index);
    int (*down)(void *inst, VhToolEvent *event);
    void (*move)(void *inst, VhToolEvent *event);
    void (*up)(void *inst, VhToolEvent *event);
    void (*event)(void *inst, int code);
    VhXPanelID (*panel)(void *inst);
} VhToolFuncs;

/* The host's record given to an activation as `local`. The host owns the
 * function table; the tool fills its slots. */
typedef struct VhMeshEditToolRecord {
    void *instance;
    VhToolFuncs *tool;
    int (*test)(void *inst);
    const char *(*build)(void *inst, VhMeshEditOp *edit); /* null: no error */
    void (*end)(void *inst, int keep);
} VhMeshEditToolRecord;

#ifdef __cplusplus
}
#endif

#endif
