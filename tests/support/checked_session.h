// Tool sessions whose every build is followed by the mesh checks, on the
// module loaded once per test process, and views framed on a mesh.
#pragma once

#include "session.h"

#include <string>
#include <vector>

namespace vhtest {

// The module every checked session of this process activates its tools
// from, loaded at the first call (its tools keep their static state from one
// session to the next, as in a host that keeps the module loaded). Null, with
// error set, when it cannot be loaded.
const vhost::Module *sharedModule(std::string *error = nullptr);

// A view showing the store's foreground points (all points when the
// foreground has none; the unit box round the origin when there are none)
// across about 60% of the smaller image side. Top for the orthographic kinds
// other than Front and Side; the perspective camera looks at the middle of
// the points from above, right and in front.
vhsession::View frameView(const vhmesh::MeshStore &store, vhsession::ViewKind kind, int width, int height);

// The scans of every build in the session's transcript, in order, as its
// line names them ("points fg 12, polygons fg 6"; "" for a build that ran
// none).
std::vector<std::string> buildScans(const vhsession::Session &session);

// Activates a tool in a session with its build wrapped: after each build the
// store's invariant checker runs and the store's new violations are taken,
// and anything found is kept in problems() with the build's serial. One
// MeshChecks may be active at a time; it must outlive the session's use of
// the tool (declare it before the session).
class MeshChecks {
public:
    MeshChecks() = default;
    ~MeshChecks();
    MeshChecks(const MeshChecks &) = delete;
    MeshChecks &operator=(const MeshChecks &) = delete;

    // Activates the tool of the shared module with this user or server name.
    // The activation's result; -1 (error set) when the module or the tool is
    // missing.
    int activate(vhsession::Session &session, const std::string &name, std::string *error = nullptr);
    // Activates a server given by the caller (a test's own tool); the server
    // must outlive the session's use of the tool.
    int activate(vhsession::Session &session, const vhost::Server &server);
    // Runs the checks now, naming the step; also finds a tool loop that never
    // settled or answered an unknown action code in the session's transcript.
    // Without `invariants` the store's invariant checker is left out (for a
    // caller that knows the mesh has not changed since it last ran).
    void check(vhsession::Session &session, const std::string &step, bool invariants = true);
    // Keeps a problem found by the caller.
    void addProblem(const std::string &text) { problems_.push_back(text); }
    const std::vector<std::string> &problems() const { return problems_; }
    // The problems as one text, one per line, at most `limit` of them.
    std::string report(size_t limit = 20) const;

private:
    static int activateThunk(int version, VhGlobalFunc *global, void *local, void *serverData);
    static const char *buildThunk(void *inst, VhMeshEditOp *edit);
    void checkStore(const vhmesh::MeshStore &store, const std::string &step, bool invariants = true);

    vhost::Server server_{};
    const vhost::Server *real_ = nullptr;
    vhmesh::MeshStore *store_ = nullptr;
    const char *(*realBuild_)(void *, VhMeshEditOp *) = nullptr;
    size_t violationsSeen_ = 0;
    size_t transcriptSeen_ = 0;
    std::vector<std::string> problems_;
};

} // namespace vhtest
