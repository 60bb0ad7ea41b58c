// Driving a tool through the callbacks its activation registered.
#include <string.h>

#include <chrono>

#include "host/core/host.h"

namespace vhost {

namespace {

// Times one callback into lastCallMs.
struct CallClock {
    double &out;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit CallClock(double &ms) : out(ms) {}
    ~CallClock() { out = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); }
};

} // namespace

Tool::~Tool()
{
    // The destructor calls done only while a successful activation is still in force; done clears
    // active_, so an explicit done beforehand prevents a second call here.
    if (active_) done();
}

int Tool::activate(int version)
{
    host_.makeCurrent();
    // The clock starts before the tables are reset, so lastCallMs_ is written on every path,
    // including the early BADGLOBAL return.
    CallClock clock(lastCallMs_);
    // Fresh zeroed tables drop any callbacks left by an earlier activation; record_.tool holds the
    // address of funcs_, so the activation fills funcs_ through the record it is given.
    funcs_ = VhToolFuncs{};
    record_ = VhMeshEditToolRecord{};
    record_.tool = &funcs_;
    active_ = false;
    if (!server_.activate) return VH_AFUNC_BADGLOBAL;
    int result = server_.activate(version, &Host::globalFunc, &record_, nullptr);
    // Only VH_AFUNC_OK counts as active, and the destructor's call to done depends on this flag.
    active_ = result == VH_AFUNC_OK;
    return result;
}

int Tool::test()
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    // test and build come from the record itself and the other callbacks from funcs_; a missing
    // callback answers 0 here.
    return record_.test ? record_.test(record_.instance) : 0;
}

int Tool::dirty()
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    return funcs_.dirty ? funcs_.dirty(record_.instance) : 0;
}

std::string Tool::help(VhToolEvent *event)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    VhToolEvent none{};
    // A null event is replaced by a zeroed one, so the callback never receives null.
    const char *text = funcs_.help ? funcs_.help(record_.instance, event ? event : &none) : nullptr;
    // A null text becomes an empty string; otherwise the text is copied into the returned string.
    return text ? text : "";
}

void Tool::event(int code)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (funcs_.event) funcs_.event(record_.instance, code);
}

Panel *Tool::panel()
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (!funcs_.panel) return nullptr;
    // The callback answers an id that the host resolves to a Panel; every later step checks for
    // null.
    Panel *p = host_.panelById(funcs_.panel(record_.instance));
    // get and set receive the tool's instance unless the tool named its own.
    if (p && !p->instance) p->instance = record_.instance;
    // Showing the panel draws its thumbnails.
    if (p) p->redrawThumbnails();
    return p;
}

void Tool::draw(int viewIndex)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    // The wire-draw access is fetched even when the tool has no draw callback.
    VhWireDraw access = host_.wireDraw(viewIndex);
    if (funcs_.draw) funcs_.draw(record_.instance, &access);
}

int Tool::down(VhToolEvent *event)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    return funcs_.down ? funcs_.down(record_.instance, event) : 0;
}

void Tool::move(VhToolEvent *event)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (funcs_.move) funcs_.move(record_.instance, event);
}

void Tool::up(VhToolEvent *event)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (funcs_.up) funcs_.up(record_.instance, event);
}

const char *Tool::build(VhMeshEditOp *edit)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    return record_.build ? record_.build(record_.instance, edit) : nullptr;
}

void Tool::end(int keep)
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (record_.end) record_.end(record_.instance, keep);
}

void Tool::done()
{
    host_.makeCurrent();
    CallClock clock(lastCallMs_);
    if (funcs_.done) funcs_.done(record_.instance);
    // active_ is cleared even without a done callback, so the destructor does not call again.
    active_ = false;
}

} // namespace vhost
