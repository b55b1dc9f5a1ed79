/*
 * Makes a session reachable over COM and takes it back in the destructor. The constructor wraps
 * the application and control objects, installs the message filter and only then enters both
 * objects in the running object table, so the gate is in force before callers can find them. The
 * shared state links the served objects, the filter and the control commands.
 */
#include "ServedSession.h"

#include "cad/com/ComObject.h"

namespace comserver {

bool isValidProgId(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // "A1.b" passes, while "1A.b" fails on its first character and "A-b" on the hyphen.
    if (name.empty() || name.size() > 39 || !letter(name[0]))
        return false;
    for (char16_t c : name)
        if (!letter(c) && !digit(c) && c != u'.')
            return false;
    return true;
}

bool isRunning(std::u16string_view progId)
{
    IUnknown* running = nullptr;
    if (FAILED(GetActiveObject(derivedClassId(progId), nullptr, &running)) || !running)
        return false;
    // GetActiveObject hands over a reference; only the existence matters here, so it is given back
    // at once.
    running->Release();
    return true;
}

ServedSession::ServedSession(drawserver::Session& session, drawserver::ScriptedInput& input,
                             const std::u16string& progId, std::function<void()> quit, std::function<void()> changed)
    : state_(std::make_shared<ServerState>()),
      controlServices_(state_, std::move(quit)),
      commands_(session, input, state_->gate, controlServices_),
      filter_(state_->gate)
{
    state_->changed = std::move(changed);
    application_ = ordanex::cad::com::ComObject::serve(std::make_shared<ServedObject>(session.application(), state_));
    control_ = ordanex::cad::com::ComObject::serve(drawserver::controlObject(commands_));
    // The control object must stay reachable while the gate turns other calls away, or nothing
    // could open the gate again through it.
    state_->gate.exempt(control_);
    CoRegisterMessageFilter(&filter_, &previousFilter_);
    const std::u16string controlProgId = progId + u".Control";
    runningApplication_ = std::make_unique<RunningObject>(progId, derivedClassId(progId), application_);
    runningControl_ = std::make_unique<RunningObject>(controlProgId, derivedClassId(controlProgId), control_);
}

ServedSession::~ServedSession()
{
    // The table entries go first, so no new caller finds the objects. The previous filter is put
    // back while `filter_` still exists, and the session's own references are dropped last.
    runningControl_.reset();
    runningApplication_.reset();
    CoRegisterMessageFilter(previousFilter_, nullptr);
    control_->Release();
    application_->Release();
}

HRESULT ServedSession::status() const
{
    // A failure of the application object hides one of the control object; success means that both
    // are registered.
    return FAILED(runningApplication_->status()) ? runningApplication_->status() : runningControl_->status();
}

} // namespace comserver
