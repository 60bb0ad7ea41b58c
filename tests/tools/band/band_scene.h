// A checked session of a band tool over a small mesh, seen in an
// orthographic view or a perspective view looking along +z; the store's
// invariants and rules are checked after every build.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "checked_session.h"
#include "session.h"

namespace band_test {

using vhmesh::MeshStore;

constexpr int kImage = 400;
// Orthographic views: model units per pixel.
constexpr double kScale = 0.01;

struct P3 {
    double x, y, z;
};

class BandScene {
public:
    vhtest::MeshChecks checks; // outlives the session's use of the tool
    vhsession::Session session;

    MeshStore &store() { return session.store(); }

    // An orthographic view of the given kind centred on c, or a perspective
    // view looking at c along +z from 4.5 units away, a little off the axis.
    void view(vhsession::ViewKind kind, P3 c, double scale = kScale)
    {
        const double centre[3] = {c.x, c.y, c.z};
        vhsession::View v;
        switch (kind) {
        case vhsession::ViewKind::Perspective: {
            const double camera[3] = {c.x + 0.3, c.y + 0.2, c.z - 4.5};
            v = vhsession::View::perspective(camera, centre, 45, kImage, kImage);
            break;
        }
        case vhsession::ViewKind::Top: v = vhsession::View::top(centre, scale, kImage, kImage); break;
        default: v = vhsession::View::front(centre, scale, kImage, kImage); break;
        }
        std::string error;
        ASSERT_TRUE(session.setView(v, &error)) << error;
    }

    void activate(const std::string &tool)
    {
        std::string error;
        ASSERT_EQ(checks.activate(session, tool, &error), VH_AFUNC_OK) << error;
    }

    std::pair<int, int> pixel(P3 p)
    {
        const double pos[3] = {p.x, p.y, p.z};
        int px = 0, py = 0;
        EXPECT_TRUE(session.pixelOf(pos, &px, &py));
        return {px, py};
    }

    int press(P3 p, int flags = 0)
    {
        const std::pair<int, int> at = pixel(p);
        const int answer = session.press(at.first, at.second, flags);
        checks.check(session, "press");
        return answer;
    }
    void drag(P3 p)
    {
        const std::pair<int, int> at = pixel(p);
        session.drag(at.first, at.second);
        checks.check(session, "drag");
    }
    void release(P3 p)
    {
        const std::pair<int, int> at = pixel(p);
        session.release(at.first, at.second);
        checks.check(session, "release");
    }
    // Press, drag to each point in turn, release at the last.
    void stroke(P3 from, const std::vector<P3> &path, int flags = 0)
    {
        press(from, flags);
        for (P3 p : path) drag(p);
        release(path.empty() ? from : path.back());
    }

    // Drops the tool and expects no broken rule or invariant.
    void finish()
    {
        session.drop();
        checks.check(session, "drop");
        EXPECT_TRUE(checks.problems().empty()) << checks.report() << session.transcriptText();
    }

    // Points of the foreground that are not in `before`.
    std::vector<VhPointID> newPoints(const std::vector<VhPointID> &before)
    {
        std::set<VhPointID> old(before.begin(), before.end());
        std::vector<VhPointID> out;
        for (VhPointID p : store().points(VH_LAYERS_FG))
            if (!old.count(p)) out.push_back(p);
        return out;
    }
    P3 at(VhPointID p)
    {
        double v[3] = {NAN, NAN, NAN};
        store().pointPosition(p, v);
        return {v[0], v[1], v[2]};
    }
    int count(const std::string &call)
    {
        int n = 0;
        for (const std::string &c : session.calls()) n += c == call;
        return n;
    }
};

} // namespace band_test
