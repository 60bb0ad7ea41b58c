// Brush circle and strength bar as the host's wire-draw access receives them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/brush/drawing.h"

namespace {

// One recorded call of the draw access. For Move and Line, p is the position passed in. For Text,
// p is the position of the most recent moveTo, because the text callback receives no position of
// its own.
struct DrawOp {
    enum Kind { Move, Line, Text } kind;
    float p[3];
    int type; // line type, or text alignment
    std::string text;
};

// Records each call made through the VhWireDraw it owns. access.data points at this recorder, so a
// Recorder must stay where it was built; a copy would still send its calls to the original. circle
// is left null, so every recorded circle is made of moveTo and lineTo calls.
struct Recorder {
    std::vector<DrawOp> ops;
    // Only moveTo updates this; lineTo leaves it alone, so text is placed at the last move.
    float last[3] = {0, 0, 0};
    VhWireDraw access{};

    Recorder()
    {
        access.data = this;
        // The callbacks are captureless lambdas converted to function pointers, so they reach the
        // recorder only through d.
        access.moveTo = [](void *d, const float pos[3], int type) {
            Recorder *r = (Recorder *)d;
            r->ops.push_back({DrawOp::Move, {pos[0], pos[1], pos[2]}, type, {}});
            std::memcpy(r->last, pos, sizeof(r->last));
        };
        access.lineTo = [](void *d, const float pos[3], int type) {
            ((Recorder *)d)->ops.push_back({DrawOp::Line, {pos[0], pos[1], pos[2]}, type, {}});
        };
        access.circle = nullptr;
        access.text = [](void *d, const char *text, int align) {
            Recorder *r = (Recorder *)d;
            r->ops.push_back({DrawOp::Text, {r->last[0], r->last[1], r->last[2]}, align, text});
        };
        access.viewIndex = 0;
    }
};

// The tolerance allows for positions that were stored as float.
void expectAt(const DrawOp &op, double x, double y, double z)
{
    EXPECT_NEAR(op.p[0], x, 1e-5);
    EXPECT_NEAR(op.p[1], y, 1e-5);
    EXPECT_NEAR(op.p[2], z, 1e-5);
}

// The expected point k lies at c + r·sin(a)·v + r·cos(a)·u with a = k·2π/64. For example, k = 0
// gives (1, 2, 5) and k = 16 gives (1, 4, 3). The call makes 1 move and 64 lines, 65 operations in
// all.
TEST(Drawing, CircleStartsAtLastPointAndClosesThroughAllPoints)
{
    ModelerUIDrawData dd{};
    allocModelerUIDrawData(&dd);
    ASSERT_EQ(dd.numCirclePoints, 64);
    Recorder rec;
    dd.draw = &rec.access;
    const double c[3] = {1, 2, 3}, u[3] = {0, 0, 1}, v[3] = {0, 1, 0};
    const double r = 2.0;
    // Line type 7 is expected only on the opening move; every line segment carries type 0.
    drawCircle(&dd, c, u, v, 7, r);
    ASSERT_EQ(rec.ops.size(), 65u);
    EXPECT_EQ(rec.ops[0].kind, DrawOp::Move);
    EXPECT_EQ(rec.ops[0].type, 7);
    for (int k = 0; k < 64; k++) {
        const DrawOp &op = rec.ops[k + 1];
        EXPECT_EQ(op.kind, DrawOp::Line);
        EXPECT_EQ(op.type, 0);
        double a = k * (2.0 * M_PI / 64);
        expectAt(op, 1, 2 + r * std::sin(a), 3 + r * std::cos(a));
    }
    // The first segment runs from point 63 to point 0; the last ends on 63.
    expectAt(rec.ops[0], rec.ops[64].p[0], rec.ops[64].p[1], rec.ops[64].p[2]);
    expectAt(rec.ops[1], 1, 2, 5);
    destroyModelerUIDrawData(&dd);
}

// Destroy must be harmless on a zeroed record and when called twice. A second alloc must leave the
// 64-entry table as it is, not add another.
TEST(Drawing, BuildingTwiceKeepsOneTableAndDestroyIsRepeatable)
{
    ModelerUIDrawData dd{};
    destroyModelerUIDrawData(&dd); // on a zeroed record
    allocModelerUIDrawData(&dd);
    allocModelerUIDrawData(&dd);
    ASSERT_NE(dd.circle, nullptr);
    EXPECT_EQ(dd.numCirclePoints, 64);
    // Entry 16 of 64 is a quarter turn round the circle, where the second component of the table
    // reaches 1.
    EXPECT_DOUBLE_EQ(dd.circle[16][1], 1.0);
    destroyModelerUIDrawData(&dd);
    EXPECT_EQ(dd.circle, nullptr);
    EXPECT_EQ(dd.numCirclePoints, 0);
    destroyModelerUIDrawData(&dd);
    // Without a table or a draw access nothing is drawn.
    Recorder rec;
    dd.draw = &rec.access;
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    drawCircle(&dd, o, u, v, 0, 1.0);
    EXPECT_TRUE(rec.ops.empty());
}

// With s = 0.5, a = 0.5 and W = 188, the bar starts at x0 = 10 − 0.5·94.25 = −37.125 and y0 =
// 24.625. The frame is drawn as one move and four lines, 96 by 6 units. The label is a move and a
// text. The bar itself is n row segments, each a move and a line.
TEST(Drawing, PercentageBarGeometry)
{
    const double o[3] = {10, 20, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const double s = 0.5, a = 0.5;
    const int W = 188, n = 8;
    struct Case {
        double current;
    } cases[] = {{0.0}, {1.0}, {100.0 / 150.0}};
    for (const Case &cs : cases) {
        Recorder rec;
        // The label text is passed through as given, whatever the current value is; at current 0
        // every row segment has zero length.
        drawPercentageBar(&rec.access, o, u, v, "Strength: 75 ", W, s, a, cs.current, n);
        ASSERT_EQ(rec.ops.size(), 5u + 1u + 1u + 2u * n);
        // Bar origin: the start value lies at the cursor, 9.25 pixels up.
        const double x0 = 10 - s * (a * W + 0.25), y0 = 20 + 9.25 * s;
        const double cx = x0 - 2 * s, cy = y0 - 2 * s;
        expectAt(rec.ops[0], cx, cy, 0);
        EXPECT_EQ(rec.ops[0].kind, DrawOp::Move);
        expectAt(rec.ops[1], cx, cy + (n + 4) * s, 0);
        expectAt(rec.ops[2], cx + (W + 4) * s, cy + (n + 4) * s, 0);
        expectAt(rec.ops[3], cx + (W + 4) * s, cy, 0);
        expectAt(rec.ops[4], cx, cy, 0);
        EXPECT_EQ(rec.ops[5].kind, DrawOp::Move);
        expectAt(rec.ops[5], x0 - 4 * s, y0, 0);
        EXPECT_EQ(rec.ops[6].kind, DrawOp::Text);
        EXPECT_EQ(rec.ops[6].text, "Strength: 75 ");
        EXPECT_EQ(rec.ops[6].type, 2);
        for (int k = 0; k < n; k++) {
            const DrawOp &m = rec.ops[7 + 2 * k], &l = rec.ops[8 + 2 * k];
            EXPECT_EQ(m.kind, DrawOp::Move);
            EXPECT_EQ(l.kind, DrawOp::Line);
            expectAt(m, x0, y0 + k * s, 0);
            expectAt(l, x0 + cs.current * W * s, y0 + k * s, 0);
        }
    }
}

// formatStrengthText returns buf holding "Strength: N ". kStrengthTextSize is enough for the
// longest int. A smaller buffer keeps the first size − 1 characters and a terminator; filling it
// with 'x' first shows that the terminator really is written.
TEST(Drawing, StrengthTextIsBoundedForAnyValue)
{
    char buf[kStrengthTextSize];
    EXPECT_STREQ(formatStrengthText(buf, sizeof(buf), 150), "Strength: 150 ");
    EXPECT_STREQ(formatStrengthText(buf, sizeof(buf), INT_MIN), "Strength: -2147483648 ");
    EXPECT_STREQ(formatStrengthText(buf, sizeof(buf), INT_MAX), "Strength: 2147483647 ");
    char small[8];
    std::memset(small, 'x', sizeof(small));
    EXPECT_STREQ(formatStrengthText(small, sizeof(small), INT_MAX), "Strengt");
}

} // namespace
